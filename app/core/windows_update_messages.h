/*
 * Code that refuses an update throws UpdateException with one of these strings, and
 * UpdateCheck::update() decodes it as UTF-8 and emits it unchanged through failed(), so the
 * wording here is what the user reads. Both branches must define the same names, or one platform
 * stops compiling.
 */
#pragma once
// The sentences a failed self-update shows, chosen once here by platform: Windows builds say what
// the Windows channel's documented texts say; elsewhere (a build with the channel on for tests)
// the same failures are told without naming Windows.
#include <QtGlobal>

namespace orvane::updateMessages {

#ifdef Q_OS_WIN
inline constexpr const char* downloadFailed = "Windows update download failed.";
// For a body that outgrows the limit while arriving: with a limit of 100, a declared length of 150
// gives downloadFailed, but 90 bytes growing to 110 undeclared gives this.
inline constexpr const char* tooLarge = "Windows update exceeds download limit.";
inline constexpr const char* badSignature = "Invalid Windows release signature.";
inline constexpr const char* notApplicable = "Expired, incompatible or non-newer Windows release.";
inline constexpr const char* checksumMismatch = "Windows update checksum mismatch.";
// Only for names stored identically; "a.dll" beside "A.dll" gives unsafeArchive.
inline constexpr const char* duplicateEntries = "Duplicate Windows archive entries.";
inline constexpr const char* unsafeArchive = "Unsafe Windows update archive.";
inline constexpr const char* incomplete = "Incomplete Windows update.";
inline constexpr const char* versionMismatch = "Windows archive version mismatch.";
inline constexpr const char* notStaged = "No staged Windows update.";
inline constexpr const char* helperNotReady = "Could not start Windows restart helper. Your app is still open.";
#else
inline constexpr const char* downloadFailed = "Update download failed.";
inline constexpr const char* tooLarge = "Update exceeds download limit.";
inline constexpr const char* badSignature = "Invalid release signature.";
inline constexpr const char* notApplicable = "Expired, incompatible or non-newer release.";
inline constexpr const char* checksumMismatch = "Update checksum mismatch.";
inline constexpr const char* duplicateEntries = "Duplicate update archive entries.";
inline constexpr const char* unsafeArchive = "Unsafe update archive.";
inline constexpr const char* incomplete = "Incomplete update.";
// Compared as text after trimming: "1.2.0" plus a newline matches 1.2.0, "1.2" does not.
inline constexpr const char* versionMismatch = "Update archive version mismatch.";
inline constexpr const char* notStaged = "No staged update.";
inline constexpr const char* helperNotReady = "Could not start the restart helper. Your app is still open.";
#endif
// Stands in for any exception other than UpdateException, whose text is not shown.
inline constexpr const char* general =
    "Update or restart could not be completed. Your app is still open; please retry.";

}  // namespace orvane::updateMessages
