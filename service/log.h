// The masking the service's log and trace share. Internal to the service layer.
#pragma once

#include <string>

#include "platform/exec/types.h"

// What the log and the trace show in place of a secret.
extern const char SERVICE_HIDDEN[];

// Replaces every occurrence of token in text with SERVICE_HIDDEN, so that no output carries it;
// nothing for a NULL or empty token. May throw std::bad_alloc. Any task.
void serviceMaskToken(std::string &text, CONST_STRPTR token);
