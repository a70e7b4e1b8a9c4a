#pragma once
// Lock annotations that clang's -Wthread-safety checks at compile time: which lock guards a
// field, which locks a function needs, takes or gives up. Other compilers see nothing.

#if defined(__clang__)
#define QT_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define QT_THREAD_ANNOTATION(x)
#endif

/// A type whose objects are locks.
#define CAPABILITY(name) QT_THREAD_ANNOTATION(capability(name))
/// A type whose objects hold a lock from construction to destruction.
#define SCOPED_CAPABILITY QT_THREAD_ANNOTATION(scoped_lockable)
/// A field read and written only while the lock is held (reads: at least shared).
#define GUARDED_BY(lock) QT_THREAD_ANNOTATION(guarded_by(lock))
/// The caller holds these locks exclusively, or at least shared.
#define REQUIRES(...) QT_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define REQUIRES_SHARED(...) QT_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
/// The function takes these locks (exclusively, or shared) and returns holding them.
#define ACQUIRE(...) QT_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) QT_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
/// The function gives up these locks: held exclusively, held shared, or in either mode.
#define RELEASE(...) QT_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) QT_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#define RELEASE_GENERIC(...) QT_THREAD_ANNOTATION(release_generic_capability(__VA_ARGS__))
/// The function takes the lock when it returns `result`.
#define TRY_ACQUIRE(...) QT_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
/// The caller must not hold these locks (the function takes them itself).
#define EXCLUDES(...) QT_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
/// After the call the analysis takes the lock as held: for a lock that an object keeps beyond
/// the function that took it, where the analysis cannot follow.
#define ASSERT_CAPABILITY(lock) QT_THREAD_ANNOTATION(assert_capability(lock))
/// The function's body is not analysed; kept to lock implementations and the few spots whose
/// reason is written beside it.
#define NO_THREAD_SAFETY_ANALYSIS QT_THREAD_ANNOTATION(no_thread_safety_analysis)
