// What a signal that ends the process leaves of the files it was making:
// nothing. A scratch file (the rebuild's Temp.Dat, the backup's copy) is
// named here while it is ours and unfinished, and a handler for every
// catchable signal that ends a process removes it, if the name still holds
// that file, before the signal takes its course. A kill that cannot be
// caught is finished by the next start.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

namespace trovian {

// Installs the handler for the signals that end a process (SIGINT, SIGTERM,
// SIGHUP and the fatal ones), keeping what was there to run after it. A
// signal the process was started ignoring stays ignored. Once, at start.
void InstallStopCleanup();

// Holds back the signals sent from outside while it lives, so that a file
// made in its scope is remembered before a signal can end the process.
class EndingSignalsHeld {
  public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

  private:
    sigset_t before_{};
};

// A file to remove if a signal ends the process now; a token for Forget.
int RememberScratchFile(const std::string& path, dev_t device, ino_t inode);
// The file is finished or gone: no longer removed by a signal.
void ForgetScratchFile(int token);

// What the handler does, for a test: removes every remembered file.
void RemoveScratchFilesNow();

}  // namespace trovian
