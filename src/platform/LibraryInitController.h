#pragma once

/// The lifetime of the process-wide services: a use count whose first use creates the
/// controller and whose last release destroys every singleton registered meanwhile, the most
/// recently registered first. Thread-safe; re-entrant for the thread that holds its lock, so a
/// singleton's destructor may register or release without deadlock.
class LibraryInitController {
public:
    /// One more use.
    static void init();
    /// One use less; the last one tears every registered singleton down.
    static void deinit();

    LibraryInitController() = delete;
};
