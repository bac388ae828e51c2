// SPDX-License-Identifier: MIT
#ifndef DORIX_ADDRESSBOOK_PARSER_H
#define DORIX_ADDRESSBOOK_PARSER_H

// One line of the address-book file: TAB-separated name, phone and optional address, 8-bit
// (Latin-1) text.

// Buffer widths, each with its terminating NUL. A field longer than its buffer is cut to fit.
constexpr int ADDR_LINE_SIZE = 1000; // a longer line is read, and parsed, in pieces
constexpr int ADDR_NAME_SIZE = 100;
constexpr int ADDR_PHONE_SIZE = 100;
constexpr int ADDR_ADDR_SIZE = 250;
constexpr int ADDR_GROUP_SIZE = 2;

// Parses the NUL-terminated `line` into the caller's buffers of the widths above. Returns 1 when
// the line gave a record (all four buffers filled), 0 when it did not (nothing written; the
// reason goes to syslog).
int read_address_details(char *line, char *name, char *phone, char *addr, char *group);

// Writes the group key of `name`, its first byte, as a one-character string into `group`.
void get_group_name(const char *name, char *group);

#endif
