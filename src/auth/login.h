#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class EnvironmentModel;

// The sign-in window's controller: the environment list and the chosen environment,
// the sign-in with its busy state and error text, and the hidden QA mode in which
// up to five custom environments can be added.
class Login : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QString customEnvError READ customEnvError WRITE setCustomEnvError NOTIFY customEnvErrorChanged)
    Q_PROPERTY(int windowWidth READ windowWidth WRITE setWindowWidth NOTIFY windowWidthChanged)
    Q_PROPERTY(int windowHeight READ windowHeight WRITE setWindowHeight NOTIFY windowHeightChanged)
    Q_PROPERTY(EnvironmentModel *envModel READ envModel WRITE setEnvModel NOTIFY envModelChanged)
    Q_PROPERTY(int selectedEnvIndex READ selectedEnvIndex WRITE setSelectedEnvIndex NOTIFY selectedEnvIndexChanged)
    Q_PROPERTY(bool isQAMode READ isQAMode WRITE setIsQAMode NOTIFY isQAModeChanged)
    // The add dialog starts with the service's main domain in its field.
    Q_PROPERTY(QStringList allowedDomainSuffixes READ allowedDomainSuffixes CONSTANT)

public:
    // Milliseconds of a monotonic clock; only differences between two readings matter.
    using Clock = std::function<qint64()>;

    explicit Login(QObject *parent = nullptr);

    bool isLoading() const { return m_isLoading; }
    QString errorMessage() const { return m_errorMessage; }
    QString customEnvError() const { return m_customEnvError; }
    int windowWidth() const { return m_windowWidth; }
    int windowHeight() const { return m_windowHeight; }
    EnvironmentModel *envModel() const { return m_envModel; }
    int selectedEnvIndex() const { return m_selectedEnvIndex; }
    bool isQAMode() const { return m_isQAMode; }
    QStringList allowedDomainSuffixes() const;

    void setCustomEnvError(const QString &t_customEnvError);
    void setWindowWidth(int t_windowWidth);
    void setWindowHeight(int t_windowHeight);
    void setEnvModel(EnvironmentModel *t_envModel);
    void setSelectedEnvIndex(int t_selectedEnvIndex);
    void setIsQAMode(const bool &t_isQAMode);

    // Replaces the clock that times the clicks on the QA target.
    void setClock(Clock t_clock);

public Q_SLOTS:
    void signIn();
    void setIsLoading(bool t_isLoading);
    void setErrorMessage(QString t_errorMessage);
    void environmentSelected(int t_index);
    void customEnvironmentAdded(QString t_newEnv);
    void qaModeClicked();

Q_SIGNALS:
    void isLoadingChanged(bool isLoading);
    void errorMessageChanged(QString errorMessage);
    void customEnvErrorChanged(QString customEnvError);
    void windowWidthChanged();
    void windowHeightChanged();
    void envModelChanged();
    void selectedEnvIndexChanged();
    void isQAModeChanged(bool isQAMode);
    void signInCompleted();
    void addCustomEnvSelected();

private:
    void loadCustomEnvs();
    EnvironmentModel *buildModel(bool t_withCustomRows) const;
    void replaceModel(EnvironmentModel *t_envModel);
    void storeSelection(bool t_isProd);

    bool m_isLoading = false;
    QString m_errorMessage = QStringLiteral("");
    QString m_customEnvError;
    int m_windowWidth = 0;
    int m_windowHeight = 0;
    EnvironmentModel *m_envModel = nullptr;
    int m_selectedEnvIndex = 0;
    bool m_isQAMode = false;

    // The custom environments, oldest first, as stored under "customEnv".
    QVariantList customEnvs;
    int qaClickCount = 0;
    // Low 32 bits of the clock at the last click; differences wrap in 32 bits.
    quint32 lastQaClickMs = 0;
    Clock clock;
};
