// A private Xvfb for the benchmarks that need a real X server: started on a free display of its
// own (Xvfb picks it and tells us through -displayfd), stopped when the object goes.
#pragma once

#include <sys/types.h>

#include <string>

namespace gvbench {

class Xvfb {
 public:
  explicit Xvfb(int depth = 24);
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& DisplayName() const { return name_; }  // ":N"

 private:
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace gvbench
