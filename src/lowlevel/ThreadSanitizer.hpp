#ifndef KORDO_THREAD_SANITIZER_HPP
#define KORDO_THREAD_SANITIZER_HPP

// ThreadSanitizer does not model standalone fences, so a relaxed poll
// followed by an acquire fence looks like a race to it.  Code that
// synchronises that way asks this flag and, in a sanitised build only, lets
// the acquire ride on a load that reads the same release store instead.

#if defined(__SANITIZE_THREAD__)
#define KORDO_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KORDO_THREAD_SANITIZER 1
#endif
#endif

#ifdef KORDO_THREAD_SANITIZER
constexpr bool ThreadSanitizerBuild = true;
#else
constexpr bool ThreadSanitizerBuild = false;
#endif

#endif // KORDO_THREAD_SANITIZER_HPP
