// Fuzz target: the stored-description reader over components that take any property, so that
// every input reaches the parser's paths. Every input must end in components or EReadError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/classes/reader.h"

namespace {

using namespace gv;

class TAnything : public TComponent {
 public:
  using TComponent::TComponent;
  std::string_view ClassName() const override { return "TAnything"; }
  void SetProperty(std::string_view name, const TPropertyValue& value) override {
    if (name == "Bad") UnknownProperty(name);  // one way for a component to refuse
    (void)value;
  }
  void SetEvent(std::string_view, TNotifyEvent handler) override { handler_ = std::move(handler); }

 private:
  TNotifyEvent handler_;
};

TComponent* CreateAnything(TComponent* owner) { return new TAnything(owner); }

const bool registered = [] {
  RegisterComponentClass("TImage", CreateAnything);
  RegisterComponentClass("TButton", CreateAnything);
  return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)registered;
  TPublishedMembers published("TForm1");
  published.Field("Image1", [](TComponent&, TComponent*) {})
      .Field("Button1",
             [](TComponent&, TComponent* c) {
               if (dynamic_cast<TAnything*>(c) == nullptr) throw EReadError("wrong type");
             })
      .Method("Button1Click", [](TComponent&) { return TNotifyEvent([](TObject*) {}); });
  TAnything root(nullptr);
  try {
    ReadComponent({reinterpret_cast<const char*>(data), size}, root, published);
  } catch (const EReadError&) {
  }
  return 0;
}
