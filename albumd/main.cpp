// albumd: the local web-album service.
//   albumd --data DIR --https-port N --cert FILE --key FILE --accounts FILE [--http-port M]
//          [--photo-limit N] [--album-limit N] [--admin-secret-file FILE]
//          [--head-timeout SECONDS] [--request-timeout SECONDS] [--workers N]
//   albumd --add-account FILE USER [--password-file FILE]
#include "albumd/albumd.h"
#include "albumd/files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

void usage()
{
    fprintf(stderr,
        "usage: albumd --data DIR --https-port N --cert FILE --key FILE --accounts FILE\n"
        "              [--http-port M] [--photo-limit N] [--album-limit N]\n"
        "              [--admin-secret-file FILE] [--head-timeout SECONDS]\n"
        "              [--request-timeout SECONDS] [--workers N]\n"
        "       albumd --add-account FILE USER [--password-file FILE]\n");
}

// Decimal, 0 to 65535; `out` keeps its old value on failure. A number too large for long comes
// back from strtol as LONG_MAX, which the range test refuses.
bool toPort(const char *text, int &out)
{
    char *end = nullptr;
    long v = strtol(text, &end, 10);
    // An empty text would otherwise read as 0, and "80x" would pass as 80.
    if (!*text || *end || v < 0 || v > 65535)
        return false;
    out = static_cast<int>(v);
    return true;
}

// Unlike toPort this writes `out` even when it returns false, so callers must look at the result
// first.
bool toCount(const char *text, unsigned long most, unsigned long &out)
{
    char *end = nullptr;
    out = strtoul(text, &end, 10);
    // strtoul accepts a minus sign and wraps the number around to an unsigned one, hence the test
    // for "-". Overflow gives ULONG_MAX, which is above `most`.
    return *text && !*end && *text != '-' && out <= most;
}

// Seconds, fractions allowed (tests use short limits), to milliseconds.
bool toMilliseconds(const char *text, int &out)
{
    char *end = nullptr;
    double v = strtod(text, &end);
    // Written as a negated range so that "nan", for which every comparison is false, is refused
    // too. The lower bound keeps the result from being cut to 0 ms, and the upper one, 86400000
    // ms, fits an int. "1.5" gives 1500.
    if (!*text || *end || !(v >= 0.001 && v <= 86400))
        return false;
    out = static_cast<int>(v * 1000);
    return true;
}

// One line of the password: from the file when one is named, else from standard input, without
// echo when that is a terminal.
bool readPassword(const std::string &file, std::string &password)
{
    if (!file.empty()) {
        if (!albumd::readWholeFile(file, password))
            return false;
        // Without a LF, find gives npos and the whole file is the password.
        password = password.substr(0, password.find('\n'));
    } else if (isatty(STDIN_FILENO)) {
        termios old {};
        tcgetattr(STDIN_FILENO, &old);
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // With ECHO off, ECHONL still shows the line break of the Enter key, so later output
        // starts on a fresh line.
        quiet.c_lflag |= ECHONL;
        fprintf(stderr, "Password: ");
        fflush(stderr);
        // TCSAFLUSH also drops input typed before the prompt, which would otherwise be read as the
        // password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        std::getline(std::cin, password);
        // The settings belong to the terminal and outlast the process, so they are put back before
        // anything else is done.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    } else {
        std::getline(std::cin, password);
    }
    // A file with CR LF line ends leaves the CR behind, since only the LF ended the line.
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return true;
}

// Returns the exit status of the process: 0 when the account was added, 1 with a message on stderr
// otherwise.
int addAccountCommand(
    const std::string &file, const std::string &user, const std::string &passwordFile)
{
    std::string password;
    if (!readPassword(passwordFile, password)) {
        fprintf(stderr, "albumd: cannot read %s\n", passwordFile.c_str());
        return 1;
    }
    std::string error;
    bool ok = albumd::addAccount(file, user, password, error);
    // The password leaves memory with this process; clear it anyway.
    std::fill(password.begin(), password.end(), '\0');
    if (!ok) {
        fprintf(stderr, "albumd: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

} // namespace

// Exits with 2 and the usage text on a bad command line, and with 1 when a file cannot be read or
// the secret is too short; otherwise the status comes from the command that ran.
int main(int argc, char **argv)
{
    // With fewer arguments --add-account falls through to the option loop, which does not know it
    // and prints the usage.
    if (argc >= 4 && strcmp(argv[1], "--add-account") == 0) {
        if (argc == 4)
            return addAccountCommand(argv[2], argv[3], std::string());
        if (argc == 6 && strcmp(argv[4], "--password-file") == 0)
            return addAccountCommand(argv[2], argv[3], argv[5]);
        usage();
        return 2;
    }

    albumd::ServerConfig config;
    bool haveHttpsPort = false;
    std::string secretFile;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        // Each option takes exactly one value, so a name in last place is an error; this also
        // keeps the ++i below inside argv.
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        const char *value = argv[++i];
        unsigned long count = 0;
        bool ok = true;
        if (arg == "--data") {
            config.dataDir = value;
        } else if (arg == "--cert") {
            config.certFile = value;
        } else if (arg == "--key") {
            config.keyFile = value;
        } else if (arg == "--accounts") {
            config.accountsFile = value;
        } else if (arg == "--https-port") {
            // Port 0 passes toPort, so the flag, not the number, records that the option was
            // given.
            ok = haveHttpsPort = toPort(value, config.httpsPort);
        } else if (arg == "--http-port") {
            ok = toPort(value, config.httpPort);
        } else if (arg == "--photo-limit" || arg == "--album-limit") {
            // The cap of 1000000 fits a uint32_t, so the cast below loses nothing.
            ok = toCount(value, 1000000, count);
            (arg == "--photo-limit" ? config.photoLimit : config.albumLimit)
                = static_cast<uint32_t>(count);
        } else if (arg == "--workers") {
            // An explicit 0 is refused; leaving the option out keeps the default of `config`.
            ok = toCount(value, 1024, count) && count > 0;
            config.workers = count;
        } else if (arg == "--head-timeout") {
            ok = toMilliseconds(value, config.headTimeoutMs);
        } else if (arg == "--request-timeout") {
            ok = toMilliseconds(value, config.requestTimeoutMs);
        } else if (arg == "--admin-secret-file") {
            secretFile = value;
        } else {
            ok = false;
        }
        if (!ok) {
            usage();
            return 2;
        }
    }
    // Tested after the loop because options may come in any order. An empty value for one of the
    // four paths counts as missing.
    if (config.dataDir.empty() || config.certFile.empty() || config.keyFile.empty()
        || config.accountsFile.empty() || !haveHttpsPort) {
        usage();
        return 2;
    }
    if (!secretFile.empty()) {
        // The secret comes in a file, not on the command line, where every local user could
        // read it.
        if (!albumd::readWholeFile(secretFile, config.adminSecret)) {
            fprintf(stderr, "albumd: cannot read %s\n", secretFile.c_str());
            return 1;
        }
        // Line ends at the end of the file are not part of the secret: "abc\r\n" is cut to "abc".
        // Blanks stay.
        while (!config.adminSecret.empty()
            && (config.adminSecret.back() == '\n' || config.adminSecret.back() == '\r'))
            config.adminSecret.pop_back();
        // Counts what is left after the trimming, so an empty file is refused here rather than
        // taken as no secret.
        if (config.adminSecret.size() < 16) {
            fprintf(stderr, "albumd: the admin secret must have at least 16 characters\n");
            return 1;
        }
    }
    return albumd::runServer(config);
}
