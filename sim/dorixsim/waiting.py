# SPDX-License-Identifier: MIT
"""Waiting for a state of the device that no log line or queue message announces: the one
polling loop of the tests, with a deadline and a failure that names what was awaited."""

import time


class WaitTimeout(AssertionError):
    """A wait_until() that ran out of time; a test failure, as an assertion's."""


def wait_until(predicate, timeout=10, what="the condition", detail=None, interval=0.02):
    """Calls `predicate` until it returns something true, and returns that. Fails with
    WaitTimeout after `timeout` seconds, naming `what` and, when given, the text `detail()`
    returns then (the state that was seen instead)."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            message = "timed out after %ss waiting for %s" % (timeout, what)
            if detail is not None:
                message += "; seen: %s" % (detail(),)
            raise WaitTimeout(message)
        time.sleep(interval)
