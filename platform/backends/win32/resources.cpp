// The data files a Windows program carries: its RCDATA resources (cmake/Resources.cmake writes
// the resource script), found through the system's resource functions. The table is made the
// first time it is asked for; the bytes stay where the loader mapped the program, for as long as
// it runs, so the table only points at them.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/classes/resources.h"

namespace gv {
namespace {

// RT_RCDATA, whose spelling in <windows.h> follows UNICODE.
const LPCWSTR kRcdata = MAKEINTRESOURCEW(10);

// A resource name as the rest of the program spells it: ASCII, upper case (the resource compiler
// stores names so, and the system's look-up ignores case). Names with other characters cannot be
// asked for and are left out.
std::optional<std::string> AsciiName(const wchar_t* name) {
  std::string out;
  for (; *name != L'\0'; ++name) {
    const wchar_t c = *name;
    if (c <= L' ' || c > L'~') return std::nullopt;
    out += static_cast<char>(c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

class ResourceTable {
 public:
  ResourceTable() {
    const HMODULE program = GetModuleHandleW(nullptr);
    // With no RCDATA at all the call fails and the table stays empty, as it should.
    EnumResourceNamesW(program, kRcdata, &ResourceTable::Add, reinterpret_cast<LONG_PTR>(this));
    // The names have their final places only now that the enumeration is over.
    for (std::size_t i = 0; i < names_.size(); ++i) entries_.push_back({names_[i], bytes_[i]});
  }

  // The entries point into the table's own names.
  ResourceTable(const ResourceTable&) = delete;
  ResourceTable& operator=(const ResourceTable&) = delete;

  std::span<const TResourceEntry> Entries() const { return entries_; }

 private:
  static BOOL CALLBACK Add(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param) {
    // Numbered resources have no name to find them by.
    if (IS_INTRESOURCE(name)) return TRUE;
    auto& table = *reinterpret_cast<ResourceTable*>(param);
    std::optional<std::string> ascii = AsciiName(name);
    if (!ascii) return TRUE;
    const HRSRC info = FindResourceW(module, name, type);
    const HGLOBAL loaded = info != nullptr ? LoadResource(module, info) : nullptr;
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr) return TRUE;
    table.names_.push_back(std::move(*ascii));
    table.bytes_.emplace_back(static_cast<const std::byte*>(data), SizeofResource(module, info));
    return TRUE;
  }

  std::vector<std::string> names_;
  std::vector<std::span<const std::byte>> bytes_;
  std::vector<TResourceEntry> entries_;
};

}  // namespace

std::span<const TResourceEntry> EmbeddedResources() {
  static const ResourceTable table;
  return table.Entries();
}

}  // namespace gv
