// A test host's view of a loaded module, on top of the public host helper:
// the same loading and binding by name as any host, but a module that
// cannot be loaded or lacks an entry point throws, so that the test fails
// where it stands.
#pragma once

#include <stdexcept>
#include <string>

#include "kestrovan/host.h"

namespace kestrovan::test {

class Module : public host::Module {
public:
    explicit Module(const std::string& path) {
        std::string error;
        if (!Open(path, error)) throw std::runtime_error(error);
    }

    // The export Name as a function of type Function (the probes of the test
    // modules); throws when there is none.
    template <class Function>
    Function* Get(const char* name) const {
        void* address = Find(name);
        if (address == nullptr) throw std::runtime_error(std::string("no export ") + name);
        return reinterpret_cast<Function*>(address);
    }
};

using kestrovan::WaveFormatRecord;

// The 23 entry points of a module, found by name.
struct EntryPoints : host::EntryPoints {
    explicit EntryPoints(const host::Module& module) {
        std::string error;
        if (!Bind(module, error)) throw std::runtime_error(error);
    }
};

}  // namespace kestrovan::test
