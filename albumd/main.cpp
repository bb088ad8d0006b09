// albumd: the local web-album service.
//   albumd --data DIR --https-port N --http-port M --cert FILE --key FILE --accounts FILE
//          [--photo-limit N] [--admin-secret-file FILE]
//   albumd --add-account FILE USER      (the password is read as one line from standard input)
#include "albumd/albumd.h"
#include "albumd/files.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

void usage()
{
    fprintf(stderr,
        "usage: albumd --data DIR --https-port N --http-port M --cert FILE --key FILE "
        "--accounts FILE [--photo-limit N] [--admin-secret-file FILE]\n"
        "       albumd --add-account FILE USER   (password on standard input)\n");
}

bool toPort(const char *text, int &out)
{
    char *end = nullptr;
    long v = strtol(text, &end, 10);
    if (!*text || *end || v < 0 || v > 65535)
        return false;
    out = static_cast<int>(v);
    return true;
}

int addAccountCommand(const std::string &file, const std::string &user)
{
    std::string password;
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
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

int main(int argc, char **argv)
{
    if (argc == 4 && strcmp(argv[1], "--add-account") == 0)
        return addAccountCommand(argv[2], argv[3]);

    albumd::ServerConfig config;
    bool havePorts[2] = {false, false};
    std::string secretFile;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        const char *value = argv[++i];
        if (arg == "--data") {
            config.dataDir = value;
        } else if (arg == "--cert") {
            config.certFile = value;
        } else if (arg == "--key") {
            config.keyFile = value;
        } else if (arg == "--accounts") {
            config.accountsFile = value;
        } else if (arg == "--https-port" && toPort(value, config.httpsPort)) {
            havePorts[0] = true;
        } else if (arg == "--http-port" && toPort(value, config.httpPort)) {
            havePorts[1] = true;
        } else if (arg == "--photo-limit" || arg == "--album-limit") {
            char *end = nullptr;
            unsigned long v = strtoul(value, &end, 10);
            if (!*value || *end || v > 1000000) {
                usage();
                return 2;
            }
            (arg == "--photo-limit" ? config.photoLimit : config.albumLimit)
                = static_cast<uint32_t>(v);
        } else if (arg == "--admin-secret-file") {
            secretFile = value;
        } else {
            usage();
            return 2;
        }
    }
    if (config.dataDir.empty() || config.certFile.empty() || config.keyFile.empty()
        || config.accountsFile.empty() || !havePorts[0] || !havePorts[1]) {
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
        while (!config.adminSecret.empty()
            && (config.adminSecret.back() == '\n' || config.adminSecret.back() == '\r'))
            config.adminSecret.pop_back();
        if (config.adminSecret.size() < 16) {
            fprintf(stderr, "albumd: the admin secret must have at least 16 characters\n");
            return 1;
        }
    }
    return albumd::runServer(config);
}
