// ScopedEnv: sets an environment variable (an empty value unsets it) for
// the life of the object and puts back what was there (or nothing) afterwards.
#pragma once

#include <cstdlib>
#include <string>

namespace selfdoc {

// Sets or, for an empty value, removes one variable.
inline void setEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  if (value.empty()) {
    ::unsetenv(name);
  } else {
    ::setenv(name, value.c_str(), 1);
  }
#endif
}

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    setEnvironment(name, value);
  }
  ~ScopedEnv() { setEnvironment(name_, had_ ? old_ : std::string()); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

}  // namespace selfdoc
