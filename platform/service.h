// The services the plug-in relies on are small interfaces, each reached through Service<T>.
// platform/linux/ provides the real implementation (Service<T>::System); tests install an
// in-process fake with ScopedService. Core code includes only the interfaces.
//
// Error contract of every service: a call that reports failure leaves its out-arguments
// unspecified; nothing throws except allocation failure.
#pragma once

template <class Interface>
class Service {
  public:
    static Interface& Get() { return override_ != nullptr ? *override_ : System(); }
    static void Override(Interface* replacement) { override_ = replacement; }

  private:
    static Interface& System();  // in platform/linux/, in the file named for the service
    static inline Interface* override_ = nullptr;
};

// Installs a replacement for the lifetime of the guard (tests only).
template <class Interface>
class ScopedService {
  public:
    explicit ScopedService(Interface* replacement) { Service<Interface>::Override(replacement); }
    ~ScopedService() { Service<Interface>::Override(nullptr); }
    ScopedService(const ScopedService&) = delete;
    ScopedService& operator=(const ScopedService&) = delete;
};
