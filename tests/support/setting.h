// An environment setting changed for one scope and put back as it was when the scope ends.
#pragma once

#include <cstdlib>
#include <string>

// Sets (or, with value NULL, unsets) an environment variable for one scope.
class Setting {
public:
    Setting(const char *name, const char *value)
        : name_(name)
    {
        const char *old = getenv(name);
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~Setting()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char *name_;
    bool had_;
    std::string old_;
};
