// How long the GUI thread stops while a large devices reply arrives: the main-window
// controller asks a local service for an organization's devices and the service answers
// with a realistic reply of many devices; a 1 ms timer on the GUI thread records the
// longest gap between two of its ticks from the request until the list is shown and the
// reply's models are released. Set against the longest gap of the same loop idle.
//
//   bench_devicestall [devices] [rounds]      (defaults 20000 and 5)

#include "benchdevices.h"
#include "benchstats.h"
#include "dashboard.h"
#include "devicefiltermodel.h"
#include "oxusersession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <vector>

namespace {

// The service, on a thread of its own so that sending the reply takes nothing from the
// GUI thread: the devices reply for every devices request, a technician's profile, and an
// empty object for anything else.
class ReplyServer : public QTcpServer
{
public:
    explicit ReplyServer(QByteArray t_devices)
        : m_devices(std::move(t_devices))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                serve(socket);
        });
    }

private:
    void serve(QTcpSocket *t_socket)
    {
        connect(t_socket, &QTcpSocket::disconnected, t_socket, &QObject::deleteLater);
        connect(t_socket, &QTcpSocket::readyRead, t_socket, [this, t_socket] {
            m_requests[t_socket] += t_socket->readAll();
            const QByteArray request = m_requests.value(t_socket);
            if (!request.contains("\r\n\r\n"))
                return;
            m_requests.remove(t_socket);
            const QByteArray target = request.split(' ').value(1);
            QByteArray body = "{}";
            if (target.contains("/v2/devices-detailed"))
                body = m_devices;
            else if (target.contains("/v2/me"))
                body = R"({"id": 1, "userType": "TECHNICIAN"})";
            else if (target.contains("/v2/organizations"))
                body = "[]";
            t_socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                            "Content-Length: "
                            + QByteArray::number(body.size()) + "\r\n\r\n");
            t_socket->write(body);
            t_socket->disconnectFromHost();
        });
    }

    QByteArray m_devices;
    QHash<QTcpSocket *, QByteArray> m_requests;
};

// The longest gap between two ticks of a 1 ms timer on the GUI thread while it runs.
class TickWatch : public QObject
{
public:
    TickWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double stopMs()
    {
        m_timer.stop();
        return m_longest / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

void runFor(int t_ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < t_ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, t_ms);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.warning=false");
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const int count = argc > 1 ? QString(argv[1]).toInt() : 20000;
    const int rounds = argc > 2 ? QString(argv[2]).toInt() : 5;
    QTextStream out(stdout);

    const QByteArray body = benchDevicesReply(count);
    QThread serverThread;
    auto *server = new ReplyServer(body);
    if (!server->listen(QHostAddress::LocalHost))
        return 1;
    const quint16 port = server->serverPort();
    server->moveToThread(&serverThread);
    QObject::connect(&serverThread, &QThread::finished, server, &QObject::deleteLater);
    serverThread.start();

    OXUserSession *session = OXUserSession::instance();
    session->setEnvironment(QStringLiteral("http://127.0.0.1:%1").arg(port), false);
    session->accessToken = QStringLiteral("bench");
    session->tokenType = QStringLiteral("Bearer");
    Dashboard dashboard;
    dashboard.onLoginCompleted();
    const auto shownRows = [&dashboard] {
        const auto *list = dashboard.property("filterList").value<DeviceFilterModel *>();
        return list ? list->rowCount() : -1;
    };
    // The first list, the profile and anything else of the sign-in, before measuring.
    QElapsedTimer patience;
    patience.start();
    waitFor([&] { return shownRows() == count || patience.elapsed() > 60000; });
    if (shownRows() != count)
        return 1;
    runFor(500);

    TickWatch ticks;
    std::vector<double> idleMs, replyMs, wholeMs;
    for (int round = 0; round < rounds; ++round) {
        ticks.start();
        runFor(1000);
        idleMs.push_back(ticks.stopMs());

        // An organization not seen before: nothing comes from the cache.
        dashboard.setSelectedOrgId(round + 1);
        const DeviceFilterModel *before = dashboard.property("filterList").value<DeviceFilterModel *>();
        QElapsedTimer clock;
        ticks.start();
        clock.start();
        dashboard.requestDevicesByOrg();
        waitFor([&] {
            return dashboard.property("filterList").value<DeviceFilterModel *>() != before || clock.elapsed() > 60000;
        });
        wholeMs.push_back(clock.nsecsElapsed() / 1e6);
        // The reply's models and the replaced list go at the next turns of the loop.
        runFor(300);
        replyMs.push_back(ticks.stopMs());
        if (shownRows() != count)
            return 1;
    }
    serverThread.quit();
    serverThread.wait();

    const double idle = median(idleMs), reply = median(replyMs);
    out << "devices: " << count << ", reply: " << QString::number(body.size() / (1024.0 * 1024.0), 'f', 1)
        << " MB, median of " << rounds << " rounds\n";
    out << QStringLiteral("longest gap, loop idle             %1 ms\n").arg(idle, 9, 'f', 1);
    out << QStringLiteral("longest gap, reply arriving        %1 ms   ratio %2   worst %3 ms\n")
               .arg(reply, 9, 'f', 1)
               .arg(reply / idle, 0, 'f', 1)
               .arg(*std::max_element(replyMs.begin(), replyMs.end()), 0, 'f', 1);
    out << QStringLiteral("request to list shown              %1 ms\n").arg(median(wholeMs), 9, 'f', 1);
    return 0;
}
