// The tests' handle on a fake bus (fakebus.cpp): the program on a socket in a directory of the
// test's, and what its clients did there. And what any X client may do to point others at a
// bus: the root window's property.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/window/harness.h"

namespace gvtest {

class FakeBus {
 public:
  // Starts the fake bus in that mode and waits until it listens.
  FakeBus(const TempDir& dir, const std::string& name, const std::vector<std::string>& mode);
  std::string Address() const { return "unix:path=" + path_; }
  // Whether a client did that ("connected", "authenticated", a method's name), as its log says.
  bool Heard(const std::string& what) const;
  // How many connections clients have made.
  int Connections() const;
  std::string Log() const { return child_->Stdout(); }

 private:
  std::string path_;
  std::unique_ptr<Child> child_;
};

// Sets a text property on the root window of the display, as any client may.
void SetRootText(const std::string& display, const char* name, const std::string& value);

}  // namespace gvtest
