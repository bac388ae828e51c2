// SPDX-License-Identifier: MIT
#ifndef DORIX_PAGE_CHECK_H
#define DORIX_PAGE_CHECK_H

// `dorix --check-page FILE`: loads FILE as the first page with services that change nothing on
// the device, lets it settle and reports its QML errors and warnings. Returns the process's
// exit status: 0 for a page that loaded without any, 1 otherwise, 2 for a wrong command line.
int runPageCheck(int argc, char *argv[]);

#endif
