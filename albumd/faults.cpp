// Faults that tests inject through the admin endpoint.
#include "albumd/albumd.h"

namespace albumd {

namespace {

// The caller puts the default into out beforehand: a missing field returns true and leaves it
// alone, and a refused value leaves it alone too.
bool readNumber(const Fields &form, const char *name, uint32_t low, uint32_t high, uint32_t &out)
{
    const std::string *text = fieldValue(form, name);
    if (!text)
        return true; // keep the default
    // Nine digits give at most 999999999, which fits 32 bits, so the sum below cannot overflow.
    if (text->empty() || text->size() > 9)
        return false;
    uint32_t v = 0;
    for (char c : *text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    if (v < low || v > high)
        return false;
    out = v;
    return true;
}

} // namespace

// Fills the fault step by step, so after a false result it may hold part of the form and must not
// be added to the table.
bool parseFault(const Fields &form, Fault &fault, std::string &error)
{
    fault = Fault();
    const std::string *kind = fieldValue(form, "kind");
    if (!kind) {
        error = "kind missing";
        return false;
    }
    if (*kind == "delay")
        fault.kind = FaultKind::Delay;
    else if (*kind == "status")
        fault.kind = FaultKind::Status;
    else if (*kind == "cut")
        fault.kind = FaultKind::Cut;
    else if (*kind == "malformed")
        fault.kind = FaultKind::Malformed;
    else if (*kind == "stall")
        fault.kind = FaultKind::Stall;
    else {
        error = "unknown kind";
        return false;
    }
    const std::string *prefix = fieldValue(form, "prefix");
    // Without a prefix the fault applies to each path that starts with a slash. A prefix that is
    // sent but empty is refused.
    fault.prefix = prefix ? *prefix : "/";
    if (fault.prefix.empty() || fault.prefix.front() != '/') {
        error = "prefix must start with /";
        return false;
    }
    uint32_t status = 500;
    if (!readNumber(form, "count", 1, 1000000, fault.count)
        || !readNumber(form, "ms", 0, 600000, fault.ms)
        || !readNumber(form, "status", 400, 599, status)) {
        error = "count, ms or status out of range";
        return false;
    }
    fault.status = static_cast<int>(status);
    return true;
}

void FaultTable::add(const Fault &fault)
{
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back(fault);
}

void FaultTable::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.clear();
}

// Serves the oldest fault whose prefix fits the path and uses up one of its counts. The match is
// by characters, not path segments: "/a" also fits "/ab".
bool FaultTable::take(std::string_view path, Fault &fault)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (path.substr(0, it->prefix.size()) != it->prefix)
            continue;
        // Copied before the count drops and before a possible erase, which would invalidate the
        // iterator. The caller therefore sees the count as it was before this use.
        fault = *it;
        // A fault with count 2 is handed out twice: the first use leaves 1, the second reaches 0
        // and removes it.
        if (--it->count == 0)
            faults_.erase(it);
        return true;
    }
    return false;
}

} // namespace albumd
