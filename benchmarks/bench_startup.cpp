// Start-up of the program against its floors, under an X server (the startup-benchmark
// script starts a private Xvfb). Each round launches, in an order that turns every round:
//   - the program, in a fresh HOME, up to its sign-in window;
//   - a bare Qt Quick window of the sign-in window's size (this program, "floor bare");
//   - the same window with a ComboBox and a Button of Qt Quick Controls 2 ("floor controls").
// For each it takes the time from the launch to the mapping of the first top-level window
// (seen on the X server) and to its first painted frame, read back from the X server: the
// first time a corner pixel of that window shows the background colour that all three
// windows share (the sign-in window's) and, for the windows with controls, the column
// through the window's centre shows the colour of their button (the sign-in window's "Sign
// In" button, the default style's button of the two-control window). A window whose
// controls come after its first frames is thus timed to the frame that shows them. Then it
// ends the process.
//
//   bench_startup run <program> [rounds] [second program]   (default 12 rounds)
//
// A second program (for example a build whose QML is compiled at run time) joins the
// rounds as a fourth launch.
//   bench_startup floor bare|controls        (one floor window, until killed)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLockFile>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QScreen>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The sign-in window's background, as the X server holds a 24-bit pixel.
constexpr uint32_t backgroundPixel = 0x30404f;
// The buttons awaited in the windows with controls: the sign-in window's "Sign In" button
// and the default style's button.
constexpr uint32_t signInButtonPixel = 0x337ab7;
constexpr uint32_t defaultButtonPixel = 0xe0e0e0;
constexpr int launchTimeoutMs = 60000;

int floorWindow(int argc, char **argv, bool withControls)
{
    // As the program does before its application object exists.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QGuiApplication app(argc, argv);
    // The sign-in window's size: 35 % and 65 % of the primary screen's available area.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QString controls = QStringLiteral(R"(
        Column {
            anchors.centerIn: parent
            spacing: 12
            ComboBox { model: ["Europe", "North America", "Oceania"] }
            Button { text: "Sign in" }
        })");
    const QString scene = QStringLiteral(R"(
        import QtQuick 2.15
        import QtQuick.Controls 2.15
        import QtQuick.Window 2.15
        Window {
            width: %1
            height: %2
            color: "#30404f"
            visible: true
            %3
        })")
                              .arg(int(available.width() * 0.35))
                              .arg(int(available.height() * 0.65))
                              .arg(withControls ? controls : QString());
    QQmlApplicationEngine engine;
    engine.loadData(scene.toUtf8());
    return engine.rootObjects().isEmpty() ? 1 : app.exec();
}

// Watches the X server for top-level windows being mapped.
class MapWatcher
{
public:
    MapWatcher()
        : connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(connection))
            return;
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
        notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    }
    ~MapWatcher()
    {
        notifier.reset();
        xcb_disconnect(connection);
    }

    bool isValid() const { return notifier != nullptr; }
    QSocketNotifier *readable() const { return notifier.get(); }

    // The first window that is no pop-up mapped since the last call, or none (0).
    xcb_window_t takeMapped()
    {
        xcb_window_t mapped = 0;
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && !map->override_redirect && !mapped)
                mapped = map->window;
            std::free(event);
        }
        return mapped;
    }

    // Whether the pixel near the window's top left corner, where no control lies, has the
    // background colour, and, when a button is awaited (buttonPixel not 0), whether the
    // column through the window's centre, where the button lies, shows its colour.
    bool showsFrame(xcb_window_t window, uint32_t buttonPixel)
    {
        if (!showsColumn(window, 3, 3, 1, [](uint32_t pixel) { return pixel == backgroundPixel; }))
            return false;
        if (!buttonPixel)
            return true;
        xcb_get_geometry_reply_t *geometry =
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
        if (!geometry)
            return false;
        const int width = geometry->width;
        const int height = geometry->height;
        std::free(geometry);
        return showsColumn(window, width / 2, 0, height,
                           [buttonPixel](uint32_t pixel) { return pixel == buttonPixel; });
    }

private:
    // Whether any pixel of the column of the given height, read as 24-bit pixels, passes.
    template <typename Test>
    bool showsColumn(xcb_window_t window, int x, int y, int height, Test test)
    {
        xcb_get_image_reply_t *reply =
            xcb_get_image_reply(connection,
                                xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(x), int16_t(y), 1,
                                              uint16_t(height), ~0u),
                                nullptr);
        if (!reply)
            return false;
        bool passes = false;
        const uint8_t *data = xcb_get_image_data(reply);
        const int length = xcb_get_image_data_length(reply);
        for (int offset = 0; offset + 4 <= length && !passes; offset += 4) {
            uint32_t pixel;
            std::memcpy(&pixel, data + offset, 4);
            passes = test(pixel & 0xffffff);
        }
        std::free(reply);
        return passes;
    }

    xcb_connection_t *connection;
    std::unique_ptr<QSocketNotifier> notifier;
};

struct Times
{
    double mappedMs = -1;
    double frameMs = -1;
};

struct Variant
{
    QString name;
    QString program;
    QStringList arguments;
    bool isTheProgram;
    // The colour of the button its first frame must show, or 0.
    uint32_t buttonPixel;
    std::vector<double> mapped;
    std::vector<double> frame;
};

Times launchOnce(MapWatcher &watcher, const Variant &variant)
{
    QTemporaryDir scratch;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *folder : {"home", "config", "data", "cache", "runtime"})
        QDir(scratch.path()).mkpath(QString::fromLatin1(folder));
    QFile::setPermissions(scratch.path() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("HOME"), scratch.path() + QStringLiteral("/home"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.path() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), scratch.path() + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), scratch.path() + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), scratch.path() + QStringLiteral("/runtime"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QByteArray err;
    Times times;
    QElapsedTimer clock;
    QEventLoop loop;
    xcb_window_t window = 0;
    watcher.takeMapped();
    // Once the window is mapped, its corner is read back every millisecond.
    QTimer sampler;
    sampler.setInterval(1);
    QObject::connect(&sampler, &QTimer::timeout, &loop, [&]() {
        if (watcher.showsFrame(window, variant.buttonPixel)) {
            times.frameMs = clock.nsecsElapsed() / 1e6;
            loop.quit();
        }
    });
    QObject::connect(watcher.readable(), &QSocketNotifier::activated, &loop, [&]() {
        const xcb_window_t mapped = watcher.takeMapped();
        if (mapped && !window) {
            times.mappedMs = clock.nsecsElapsed() / 1e6;
            window = mapped;
            sampler.start();
        }
    });
    QObject::connect(&process, &QProcess::readyReadStandardError, &loop,
                     [&]() { err += process.readAllStandardError(); });
    QObject::connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop, &QEventLoop::quit);
    QTimer::singleShot(launchTimeoutMs, &loop, &QEventLoop::quit);

    clock.start();
    process.start(variant.program, variant.arguments);
    loop.exec();
    if (times.mappedMs < 0 || times.frameMs < 0) {
        QTextStream(stderr) << variant.name << ": no window or no frame; its standard error:\n"
                            << QString::fromLocal8Bit(err) << '\n';
    }
    process.kill();
    process.waitForFinished(30000);
    return times;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QString summary(const std::vector<double> &values)
{
    const auto [least, most] = std::minmax_element(values.begin(), values.end());
    return QStringLiteral("%1 %2 %3").arg(*least, 7, 'f', 1).arg(median(values), 7, 'f', 1).arg(*most, 7, 'f', 1);
}

int run(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        QTextStream(stderr) << "usage: bench_startup run <program> [rounds]\n";
        return 2;
    }
    const int rounds = args.size() > 3 ? args.at(3).toInt() : 12;
    MapWatcher watcher;
    if (!watcher.isValid()) {
        QTextStream(stderr) << "no X server at DISPLAY\n";
        return 2;
    }
    const QString self = QCoreApplication::applicationFilePath();
    std::vector<Variant> variants{
        {QStringLiteral("the program, sign-in window"), args.at(2), {}, true, signInButtonPixel, {}, {}},
        {QStringLiteral("bare Qt Quick window"),
         self,
         {QStringLiteral("floor"), QStringLiteral("bare")},
         false,
         0,
         {},
         {}},
        {QStringLiteral("ComboBox and Button window"),
         self,
         {QStringLiteral("floor"), QStringLiteral("controls")},
         false,
         defaultButtonPixel,
         {},
         {}},
    };
    if (args.size() > 4)
        variants.push_back(
            {QStringLiteral("second program, sign-in window"), args.at(4), {}, true, signInButtonPixel, {}, {}});

    // The program allows one running copy per user, and test runs of checkouts on this
    // machine launch it too: its launches wait for theirs through the lock they share.
    QLockFile machine(QDir::tempPath() + QStringLiteral("/orvexdesktop-instance-tests.lock"));
    machine.setStaleLockTime(300000);

    // One launch of each first, not counted: it brings the files into the page cache.
    for (const Variant &variant : variants) {
        if (variant.isTheProgram)
            machine.lock();
        launchOnce(watcher, variant);
        machine.unlock();
    }
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < variants.size(); ++i) {
            Variant &variant = variants[(i + size_t(round)) % variants.size()];
            if (variant.isTheProgram)
                machine.lock();
            const Times times = launchOnce(watcher, variant);
            machine.unlock();
            if (times.mappedMs < 0 || times.frameMs < 0)
                return 1;
            variant.mapped.push_back(times.mappedMs);
            variant.frame.push_back(times.frameMs);
        }
    }

    QTextStream out(stdout);
    out << rounds << " rounds, milliseconds from the launch (min median max)\n";
    out << QStringLiteral("%1  %2    %3\n")
               .arg(QString(), -30)
               .arg(QStringLiteral("mapped"), -23)
               .arg(QStringLiteral("first frame"));
    for (const Variant &variant : variants)
        out << QStringLiteral("%1  %2    %3\n")
                   .arg(variant.name, -30)
                   .arg(summary(variant.mapped), summary(variant.frame));
    for (const Variant &variant : variants) {
        if (!variant.isTheProgram)
            continue;
        out << variant.name
            << QStringLiteral(": mapped / bare window = %1, first frame / two-control window = %2\n")
                   .arg(median(variant.mapped) / median(variants[1].mapped), 0, 'f', 2)
                   .arg(median(variant.frame) / median(variants[2].frame), 0, 'f', 2);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "floor") == 0)
        return floorWindow(argc, argv, qstrcmp(argv[2], "controls") == 0);
    if (argc >= 2 && qstrcmp(argv[1], "run") == 0)
        return run(argc, argv);
    QTextStream(stderr) << "usage: bench_startup run <program> [rounds] | floor bare|controls\n";
    return 2;
}
