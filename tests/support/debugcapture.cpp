/*
 * Registers collect() through SetDebugCapture with the object as its argument and unregisters it
 * on destruction; lock_ keeps the string consistent when one thread appends while another reads or
 * clears it.
 */
#include "tests/support/debugcapture.h"

#include "platform/exec/exec.h"

DebugCapture::DebugCapture()
{
    SetDebugCapture(&DebugCapture::collect, this);
}

DebugCapture::~DebugCapture()
{
    SetDebugCapture(nullptr, nullptr);
}

std::string DebugCapture::text() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return text_;
}

void DebugCapture::clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    text_.clear();
}

void DebugCapture::collect(const char *text, void *self)
{
    DebugCapture *capture = (DebugCapture *)self;
    std::lock_guard<std::mutex> guard(capture->lock_);
    capture->text_ += text;
}
