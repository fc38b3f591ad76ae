// Prepares the data folder ($XDG_DATA_HOME/ZUQClient) of a demo: the login
// dialog's memory points at a server with a remembered password and logs in
// automatically; with LANGUAGE (a name of the program's language list, such
// as english or chinese) the client starts in that language.
//
//   KarvelaDemoSetup HOST PORT USER PASSWORD [LANGUAGE]
#include "CZuqClientApp.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Whether the program's language list has this name; says which it has
// when not.
bool IsProgramLanguage(const char* language)
{
    std::vector<std::string> shown;
    theApp.FillLanguageList(&shown, nullptr);
    std::string names;
    for (size_t i = 0; i < shown.size(); ++i) {
        const std::string name = theApp.GetLanguageNameAt(static_cast<int>(i));
        if (name == language)
            return true;
        names += (names.empty() ? "" : ", ") + name;
    }
    fprintf(stderr, "KarvelaDemoSetup: no language %s (the program has %s)\n", language, names.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 6) {
        fprintf(stderr, "usage: KarvelaDemoSetup HOST PORT USER PASSWORD [LANGUAGE]\n");
        return 2;
    }
    const int port = atoi(argv[2]);
    if (port < 1 || port > 65535) {
        fprintf(stderr, "KarvelaDemoSetup: the port must be 1 ... 65535\n");
        return 2;
    }
    if (argc == 6 && !IsProgramLanguage(argv[5]))
        return 2;
    if (!theApp.InitDataFolder()) {
        fprintf(stderr, "KarvelaDemoSetup: cannot create %s\n", theApp.GetAppDataPath().c_str());
        return 1;
    }
    theApp.SetLastServer(argv[1]);
    theApp.SaveServerList({argv[1]}, static_cast<uint16_t>(port));
    theApp.SetLoginName(argv[3]);
    theApp.SetStoredPassword(argv[4]);
    theApp.SetRememberPassword(1);
    theApp.SetAutoLogin(1);
    if (argc == 6)
        theApp.SaveLanguageName(argv[5]);
    printf("KarvelaDemoSetup: %s logs in to %s:%d from %s\n", argv[3], argv[1], port, theApp.GetAppDataPath().c_str());
    return 0;
}
