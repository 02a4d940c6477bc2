#include "login.h"
#include "settingskeys.h"

#include "environmentmodel.h"
#include "orvexconfig.h"
#include "oxusersession.h"
#include "oxusersettings.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>

namespace {

constexpr int maxCustomEnvs = 5;
constexpr int qaClicksToSwitch = 5;
constexpr qint32 qaClickMaxGapMs = 600;

qint64 monotonicMs()
{
    return QDeadlineTimer::current().deadline();
}

bool isHostCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('_');
}

// The host part of a custom environment as the user typed it (letter case kept), or a
// null string when the entry is more than an optional http(s) scheme, a host and an
// optional port. Anything after the host (user information, a path, a query, a
// fragment) would let a text that merely ends with an allowed suffix send the sign-in
// and every bearer token to some other host.
QString customEnvHost(const QString &t_entry)
{
    static const QRegularExpression schemePattern(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://"));
    QString authority = t_entry;
    const QRegularExpressionMatch scheme = schemePattern.match(t_entry);
    if (scheme.hasMatch()) {
        const QString name = scheme.captured(1).toLower();
        if (name != QLatin1String("http") && name != QLatin1String("https"))
            return QString();
        authority = t_entry.mid(scheme.capturedLength());
    }

    QString host = authority;
    const int colon = authority.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        const QString port = authority.mid(colon + 1);
        const bool digitsOnly = !port.isEmpty() && port.size() <= 5
                                && std::all_of(port.cbegin(), port.cend(),
                                               [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
        if (!digitsOnly || port.toInt() < 1 || port.toInt() > 65535)
            return QString();
        host = authority.left(colon);
    }
    if (host.isEmpty() || !std::all_of(host.cbegin(), host.cend(), isHostCharacter))
        return QString();
    return host;
}

} // namespace

Login::Login(QObject *parent)
    : QObject(parent),
      clock(monotonicMs)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    m_windowWidth = int(available.width() * 0.35);
    Q_EMIT windowWidthChanged();
    m_windowHeight = int(available.height() * 0.65);
    Q_EMIT windowHeightChanged();

    OXUserSession *session = OXUserSession::instance();
    // A silent refresh lands here too: the main scene then just keeps the main window.
    connect(session, &OXUserSession::tokenReceived, this, [this](bool) {
        qDebug() << "Login.tokenReceived";
        setIsLoading(false);
        Q_EMIT signInCompleted();
    });
    connect(session, &OXUserSession::onAuthError, this, [this](QString t_error) {
        qWarning() << "Auth error:" << t_error;
        setIsLoading(false);
        setErrorMessage(t_error);
    });

    m_isQAMode = OXUserSettings::instance()->value(SettingsKeys::uiGroup, SettingsKeys::qaMode, false).toBool();
    loadCustomEnvs();
    m_envModel = buildModel(m_isQAMode);
    m_envModel->setParent(this);
    Q_EMIT envModelChanged();

    for (int row = 0; row < m_envModel->rowCount(); ++row) {
        if (m_envModel->atIndex(row).url == session->environment) {
            m_selectedEnvIndex = row;
            Q_EMIT selectedEnvIndexChanged();
            break;
        }
    }
}

QStringList Login::allowedDomainSuffixes() const
{
    return OrvexConfig::allowedDomainSuffixes();
}

void Login::setClock(Clock t_clock)
{
    clock = std::move(t_clock);
}

void Login::loadCustomEnvs()
{
    // Read also outside QA mode, so that an entry added later never drops the stored ones.
    customEnvs =
        OXUserSettings::instance()->value(SettingsKeys::sessionGroup, SettingsKeys::customEnv, QVariantList()).toList();
}

EnvironmentModel *Login::buildModel(bool t_withCustomRows) const
{
    auto *model = new EnvironmentModel;
    if (!t_withCustomRows)
        return model;
    for (const QVariant &entry : customEnvs) {
        const QString env = entry.toString();
        model->append(EnvRowItem{env, env, false});
    }
    model->append(EnvRowItem{tr("Add custom"), QString(), false});
    return model;
}

void Login::replaceModel(EnvironmentModel *t_envModel)
{
    EnvironmentModel *previous = m_envModel;
    t_envModel->setParent(this);
    setEnvModel(t_envModel);
    // The views let go of the old model while envModelChanged is delivered; only the
    // models this controller made are its to release.
    if (previous && previous != t_envModel && previous->parent() == this)
        previous->deleteLater();
}

void Login::setIsLoading(bool t_isLoading)
{
    if (m_isLoading == t_isLoading)
        return;
    m_isLoading = t_isLoading;
    Q_EMIT isLoadingChanged(m_isLoading);
}

void Login::setErrorMessage(QString t_errorMessage)
{
    if (!t_errorMessage.isEmpty())
        qWarning() << "Login error message:" << t_errorMessage;
    if (t_errorMessage == m_errorMessage)
        return;
    m_errorMessage = t_errorMessage;
    Q_EMIT errorMessageChanged(m_errorMessage);
}

void Login::setCustomEnvError(const QString &t_customEnvError)
{
    m_customEnvError = t_customEnvError;
    Q_EMIT customEnvErrorChanged(m_customEnvError);
}

void Login::setWindowWidth(int t_windowWidth)
{
    m_windowWidth = t_windowWidth;
    Q_EMIT windowWidthChanged();
}

void Login::setWindowHeight(int t_windowHeight)
{
    m_windowHeight = t_windowHeight;
    Q_EMIT windowHeightChanged();
}

void Login::setEnvModel(EnvironmentModel *t_envModel)
{
    m_envModel = t_envModel;
    Q_EMIT envModelChanged();
}

void Login::setSelectedEnvIndex(int t_selectedEnvIndex)
{
    m_selectedEnvIndex = t_selectedEnvIndex;
    Q_EMIT selectedEnvIndexChanged();
}

void Login::setIsQAMode(const bool &t_isQAMode)
{
    m_isQAMode = t_isQAMode;
    Q_EMIT isQAModeChanged(m_isQAMode);
    // The selection stays as it is even when its row leaves the list: the session keeps
    // the custom environment it is on.
    loadCustomEnvs();
    replaceModel(buildModel(m_isQAMode));
    OXUserSettings::instance()->setValue(SettingsKeys::uiGroup, SettingsKeys::qaMode, m_isQAMode);
    qDebug() << "Saved QA mode" << m_isQAMode;
}

void Login::signIn()
{
    qDebug() << "Start sign in request";
    setErrorMessage(QString());
    setIsLoading(true);
    OXUserSession::instance()->requestToken();
}

void Login::storeSelection(bool t_isProd)
{
    OXUserSettings *settings = OXUserSettings::instance();
    settings->setValue(SettingsKeys::sessionGroup, SettingsKeys::selectedEnv, OXUserSession::instance()->environment);
    settings->setValue(SettingsKeys::sessionGroup, SettingsKeys::selectedEnvIsProd, t_isProd);
}

void Login::environmentSelected(int t_index)
{
    if (m_isQAMode && m_envModel && t_index == m_envModel->rowCount() - 1) {
        qDebug() << "Add custom environment clicked";
        Q_EMIT addCustomEnvSelected();
        return;
    }
    if (t_index == m_selectedEnvIndex)
        return;
    // A combo box without a current row reports -1; there is no environment to take.
    if (!m_envModel || t_index < 0 || t_index >= m_envModel->rowCount()) {
        qWarning() << "Ignored selection of environment row" << t_index;
        return;
    }
    // No change signal: the combo box already shows the row.
    m_selectedEnvIndex = t_index;
    const EnvRowItem row = m_envModel->atIndex(t_index);
    OXUserSession *session = OXUserSession::instance();
    session->setEnvironment(row.url, row.isProd);
    qDebug() << "Session environment selected" << session->environment;
    storeSelection(row.isProd);
}

void Login::customEnvironmentAdded(QString t_newEnv)
{
    setCustomEnvError(QStringLiteral(""));

    const QString host = customEnvHost(t_newEnv);
    const QStringList suffixes = OrvexConfig::allowedDomainSuffixes();
    const bool allowed = !host.isNull() && std::any_of(suffixes.cbegin(), suffixes.cend(), [&host](const QString &s) {
        return host.endsWith(s, Qt::CaseSensitive);
    });
    if (!allowed) {
        qDebug() << "Entered incorrect environment" << t_newEnv;
        setCustomEnvError(tr("Please enter correct domain path"));
        return;
    }

    QString env = t_newEnv;
    if (env.startsWith(QLatin1String("http://")))
        env.remove(0, 7);
    else if (env.startsWith(QLatin1String("https://")))
        env.remove(0, 8);

    // Every row that names an environment, which leaves out the add row.
    for (int row = 0; m_envModel && row < m_envModel->rowCount(); ++row) {
        const QString url = m_envModel->atIndex(row).url;
        if (!url.isEmpty() && url.compare(env, Qt::CaseInsensitive) == 0) {
            qDebug() << "Entered duplicate environment" << env;
            setCustomEnvError(tr("Environment with this path already exists"));
            return;
        }
    }

    if (customEnvs.size() >= maxCustomEnvs)
        customEnvs.removeFirst();
    customEnvs.append(env);
    OXUserSettings::instance()->setValue(SettingsKeys::sessionGroup, SettingsKeys::customEnv, customEnvs);
    qDebug() << "Added new environment" << env;

    replaceModel(buildModel(true));
    setSelectedEnvIndex(m_envModel->rowCount() - 2);

    OXUserSession::instance()->setEnvironment(env, false);
    storeSelection(false);
}

void Login::qaModeClicked()
{
    const quint32 now = quint32(clock());
    const qint32 sinceLast = qint32(now - lastQaClickMs);
    qDebug() << sinceLast;
    if (qaClickCount == 0)
        qaClickCount = 1;
    else if (sinceLast <= qaClickMaxGapMs)
        ++qaClickCount;
    if (qaClickCount >= qaClicksToSwitch) {
        setIsQAMode(!m_isQAMode);
        qaClickCount = 0;
        qDebug() << "QA mode switched";
    }
    lastQaClickMs = now;
}
