// The real program on a virtual X server (Xvfb) with the SDL display, started the way the run
// command starts it (scripts/start.sh) with the local album service that script sets up: a
// log-in typed and clicked through the X server (XTest), one photo marked and uploaded and
// checked on the service, screenshots of the browser window saved beside this test (the photo
// marked: program-marked.png; after the upload: program-browser.png), and Ctrl-C ending the
// program, its settings and the service with it.
//
// Where to click is learnt from the same windows made here on the headless display at the size
// the X server shows them: the layout is the same code with the same font.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/browser.h"
#include "app/login.h"
#include "app/startup.h"
#include "imagelib/imagelib.h"
#include "platform/display/display.h"
#include "platform/display/headless.h"
#include "platform/dos/dos.h"
#include "platform/mui/mui.h"
#include "service/service.h"
#include "tests/platform/mui/xserver.h"
#include "tests/support/httpclient.h"
#include "tests/support/picturefiles.h"
#include "tests/support/setting.h"
#include "tests/support/tempdir.h"

namespace {

using namespace std::chrono_literals;

const char *const ALBUM = "Seaside in winter";

std::string firstLine(const std::string &text)
{
    return text.substr(0, text.find('\n'));
}

// Waits up to `seconds` for ready() to hold.
template <typename Ready> bool waitFor(int seconds, Ready ready)
{
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
         std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(100ms)) {
        if (ready())
            return true;
    }
    return ready();
}

Object *childAt(Object *group, LONG n)
{
    return (Object *)DoMethod(group, MUIM_Family_GetChild, (IPTR)n, (IPTR) nullptr);
}

struct Point {
    int x, y;
};
Point centre(Object *obj)
{
    return {(int)(_left(obj) + _width(obj) / 2), (int)(_top(obj) + _height(obj) / 2)};
}

// A window made here on the headless display at the X window's inner size.
struct Replica {
    Replica(Object *window, int width, int height)
        : window(window)
    {
        app = MUI_NewObject(MUIC_Application, MUIA_Application_Window, window);
        SetAttrs(window, MUIA_Window_Open, TRUE);
        settle();
        struct Window *w = (struct Window *)xget(window, MUIA_Window_Window);
        if (w && (w->Width != width || w->Height != height)) {
            HeadlessInjectResize(w->Display, width, height);
            settle();
        }
        w = (struct Window *)xget(window, MUIA_Window_Window);
        sized = w && w->Width == width && w->Height == height;
    }
    ~Replica() { MUI_DisposeObject(app); }
    void settle()
    {
        for (int i = 0; i < 10; i++) {
            ULONG signals = 0;
            DoMethod(app, MUIM_Application_NewInput, &signals);
        }
    }
    Object *app, *window;
    bool sized = false;
};

// Saves what the X server shows of a window as a PNG beside this test.
bool screenshot(XClient &x, int left, int top, int width, int height, const char *name)
{
    std::vector<uint32_t> pixels;
    if (!x.grab(left, top, width, height, pixels))
        return false;
    struct BitMap *shot = AllocBitMap((ULONG)width, (ULONG)height, 32, BMF_CLEAR, nullptr);
    if (!shot)
        return false;
    std::copy(pixels.begin(), pixels.end(), shot->bm_Pixels);
    std::string path = std::string(KORVANEST_SCREENSHOT_DIR) + "/" + name;
    BOOL saved = DisplaySaveBitMapPNG(shot, path.c_str());
    FreeBitMap(shot);
    return saved;
}

// The program's process group: the run command's script, the program and the service.
struct RunCommand {
    pid_t pid = -1;
    ~RunCommand() { stop(); }
    // SIGINT to the whole group, as Ctrl-C in the terminal; the exit status, or -1.
    int stop()
    {
        if (pid <= 0)
            return -1;
        kill(-pid, SIGINT);
        int status = -1;
        bool ended = waitFor(20, [&] { return waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        pid = -1;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST(Program, LogsInThroughTheXServerAndUploadsAPhotoToTheLocalService)
{
    TempDir home;
    std::string data = home.file("data"), config = home.file("config"),
                runtime = home.file("runtime"), photos = home.file("photos");
    for (const std::string &dir : {data, config, runtime, photos})
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0) << dir;
    ASSERT_TRUE(makePicture(photos + "/harbour.jpg", PictureKind::Jpeg, rampColours(640, 480)));
    std::string log = home.file("run.log");

    VirtualScreen server;
    ASSERT_TRUE(server.start(800, 600)) << "Xvfb must be installed (scripts/install-deps.sh)";

    RunCommand run;
    run.pid = fork();
    ASSERT_GE(run.pid, 0);
    if (run.pid == 0) {
        setpgid(0, 0);
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(out, 2);
        int none = open("/dev/null", O_RDONLY);
        dup2(none, 0);
        setenv("DISPLAY", server.name().c_str(), 1);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("KORVANEST_ALBUMD_PORT", "0", 1); // any free port, so runs never meet
        setenv("KORVANEST_DISPLAY", "sdl", 1);
        for (const char *name : {"KORVANEST_LOGIN_URL", "KORVANEST_FEED_URL", "KORVANEST_CA_FILE",
                 "KORVANEST_PROGDIR", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
            unsetenv(name);
        execl("/bin/bash", "bash", KORVANEST_SOURCE_DIR "/scripts/start.sh", KORVANEST_BUILD_DIR,
            photos.c_str(), (char *)nullptr);
        _exit(127);
    }
    setpgid(run.pid, run.pid);

    // The script prints the service's address, user name and password once it listens.
    std::string service;
    ASSERT_TRUE(waitFor(60, [&] {
        std::string text = readHostFile(log);
        size_t at = text.find("Local album service: ");
        if (at == std::string::npos || text.find("password:", at) == std::string::npos)
            return false;
        service = firstLine(text.substr(at + strlen("Local album service: ")));
        return true;
    })) << readHostFile(log);
    std::string albumd = data + "/korvanest/albumd";
    std::string user = firstLine(readHostFile(albumd + "/user"));
    std::string password = firstLine(readHostFile(albumd + "/password"));
    ASSERT_FALSE(user.empty());
    ASSERT_GE(password.size(), 16u);
    EXPECT_EQ(readHostFile(log).find("Local album service: " + service + "\n  user name: " + user),
        readHostFile(log).find("Local album service: "));
    struct stat info;
    ASSERT_EQ(stat((albumd + "/password").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_NE(access((albumd + "/ca.key").c_str(), F_OK), 0) << "the authority's key is kept";

    // The account gets an album to upload into, straight through the protocol.
    std::string ca = albumd + "/ca.pem";
    HttpRequest logIn;
    logIn.method = "POST";
    logIn.url = service + "/accounts/ClientLogin";
    logIn.caFile = ca;
    logIn.formFields = {{"Email", user}, {"Passwd", password}, {"accountType", "GOOGLE"},
        {"source", "korvanest-tests"}, {"service", "lh2"}};
    HttpReply reply = httpRequest(logIn);
    ASSERT_EQ(reply.status, 200) << reply.body << reply.error;
    std::string token = firstLine(reply.body.substr(reply.body.find("Auth=") + 5));
    std::vector<std::string> headers
        = {"Authorization: GoogleLogin auth=" + token, "GData-Version: 2"};
    std::vector<std::string> entryHeaders = headers;
    entryHeaders.push_back("Content-Type: application/atom+xml");
    reply = httpPost(service + "/data/feed/api/user/default",
        std::string("<entry xmlns='http://www.w3.org/2005/Atom' "
                    "xmlns:gphoto='http://schemas.google.com/photos/2007'><title>")
            + ALBUM
            + "</title><gphoto:access>public</gphoto:access>"
              "<category scheme='http://schemas.google.com/g/2005#kind' "
              "term='http://schemas.google.com/photos/2007#album'/></entry>",
        entryHeaders, ca);
    ASSERT_EQ(reply.status, 201) << reply.body;
    size_t idAt = reply.body.find("<gphoto:id>");
    ASSERT_NE(idAt, std::string::npos);
    std::string albumId = reply.body.substr(idAt + 11, reply.body.find('<', idAt + 11) - idAt - 11);

    // This process speaks to the same service for its replicas, trusting the same authority.
    Setting loginUrl("KORVANEST_LOGIN_URL", service.c_str());
    Setting feedUrl("KORVANEST_FEED_URL", service.c_str());
    Setting authority("KORVANEST_CA_FILE", ca.c_str());
    AssignPath("PROGDIR", KORVANEST_BUILD_DIR "/app");
    char name[] = "korvanest";
    char *words[] = {name, nullptr};
    InitImageLibrary(1, words); // the picture readers, for the upload marker
    ASSERT_TRUE(appInitClasses());
    struct ServiceContext context = {};
    NewList((struct List *)&context.albums);
    context.response = bufferNew();

    XClient x(server.name());
    ASSERT_TRUE(x.connected());
    int lx = 0, ly = 0, lw = 0, lh = 0;
    ASSERT_TRUE(waitFor(60, [&] { return x.findViewable("Login", &lx, &ly, &lw, &lh); }))
        << readHostFile(log);
    std::this_thread::sleep_for(500ms); // the first frame reaches the server
    {
        Replica login(NewObject(loginGetClass(), nullptr, MUIA_Korvanest_Service, &context,
                          MUIA_ObjectID, 64002, TAG_DONE),
            lw, lh);
        ASSERT_TRUE(login.sized) << lw << "x" << lh;
        Object *root = (Object *)xget(login.window, MUIA_Window_RootObject);
        Point userField = centre(childAt(childAt(root, 0), 1));
        Point passwordField = centre(childAt(childAt(root, 0), 3));
        Point loginButton = centre(childAt(childAt(root, 2), 1));
        x.click(lx + userField.x, ly + userField.y);
        std::this_thread::sleep_for(200ms);
        x.type(user);
        x.click(lx + passwordField.x, ly + passwordField.y);
        std::this_thread::sleep_for(200ms);
        x.type(password);
        std::this_thread::sleep_for(300ms);
        x.click(lx + loginButton.x, ly + loginButton.y);
    }

    int bx = 0, by = 0, bw = 0, bh = 0;
    ASSERT_TRUE(waitFor(60,
        [&] {
            int ignored;
            return !x.findViewable("Login", &ignored, &ignored)
                && x.findViewable("Korvanest", &bx, &by, &bw, &bh);
        }))
        << "the browser window did not replace the log-in window\n"
        << readHostFile(log);
    std::this_thread::sleep_for(1500ms); // the folder is read and its thumbnail drawn

    ASSERT_TRUE(serviceLogin(&context, user.c_str(), password.c_str()));
    ASSERT_TRUE(serviceFetchAlbums(&context));
    {
        Replica browser(
            NewObject(browserGetClass(), nullptr, MUIA_Korvanest_Service, &context,
                MUIA_Korvanest_Directory, photos.c_str(), MUIA_ObjectID, 64001, TAG_DONE),
            bw, bh);
        ASSERT_TRUE(browser.sized) << bw << "x" << bh;
        Object *buttons = childAt(browserData(browser.window)->controlPages, 0);
        Point selectAll = centre(childAt(buttons, 0)), exportButton = centre(childAt(buttons, 3)),
              start = centre(childAt(buttons, 8));
        for (Point p : {selectAll, exportButton}) {
            x.click(bx + p.x, by + p.y);
            std::this_thread::sleep_for(400ms);
        }
        // The marked photo shows the upload marker from beside the program.
        std::this_thread::sleep_for(600ms);
        EXPECT_TRUE(screenshot(x, bx, by, bw, bh, "program-marked.png"));
        x.click(bx + start.x, by + start.y);
    }

    // The photo arrives on the service.
    std::string feed;
    EXPECT_TRUE(waitFor(60,
        [&] {
            feed = httpGet(service + "/data/feed/api/user/default/albumid/" + albumId, headers, ca)
                       .body;
            return feed.find("harbour.jpg") != std::string::npos;
        }))
        << feed << readHostFile(log);
    std::this_thread::sleep_for(1500ms); // the job's end is drawn

    EXPECT_TRUE(screenshot(x, bx, by, bw, bh, "program-browser.png"));

    // Ctrl-C ends the program with its settings kept, and the service with it.
    EXPECT_EQ(run.stop(), 130) << readHostFile(log);
    std::string settings = readHostFile(config + "/korvanest/MUI/KORVANEST.settings");
    EXPECT_FALSE(settings.empty()) << "the settings were not saved";
    EXPECT_EQ(settings.find(password), std::string::npos);
    EXPECT_NE(httpGet(service + "/data/feed/api/user/default?kind=album", headers, ca).status, 200)
        << "the service outlived the program";

    serviceReleaseHandle(&context);
    struct Node *node;
    while ((node = RemHead((struct List *)&context.albums)) != nullptr)
        entityFree((struct Entity *)node);
    bufferFree(context.response);
    free(context.authToken);
    serviceForgetAccount(&context);
}

} // namespace
