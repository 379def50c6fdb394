// The address check used by every delivery method and by the recipients field.
#pragma once

#include <QString>

// At most 254 characters, exactly one "@", a "." in the domain, and only the characters of
// RFC 5322's dot-atom in the local part and letters, digits, "-" and "." in the domain.
bool isValidEmail(const QString &address);
// Every line (split at "\n") is a valid address; an empty text is one empty line and fails.
bool isValidEmails(const QString &addresses);
