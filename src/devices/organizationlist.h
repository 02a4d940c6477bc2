#pragma once

#include "organizationrowitem.h"

#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QVector>

namespace Orvex {
class OXHttpRequestWorker;
class OXOrganization;
class OXSystemApi;
} // namespace Orvex

// The organizations the signed-in user may see, sorted by name after a leading "All" row
// (id 0). Loads them at every token; the main-window controller holds the one instance.
class OrganizationList : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading MEMBER isLoading WRITE setIsLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage MEMBER errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)

public:
    explicit OrganizationList(QObject *parent = nullptr);
    ~OrganizationList() override;

    void setIsLoading(bool t_isLoading);
    // Taken only while no organization besides "All" is shown, so that a failure never
    // hides a list the user can still work with.
    void setErrorMessage(const QString &t_message);

    // A copy of the rows (implicitly shared).
    QVector<OrganizationRowItem> items() const;

    // The account has ended: back to the "All" row alone, no error, and nothing that the
    // ended session still has in flight is taken.
    void clearAccount();

Q_SIGNALS:
    void preItemAppended();
    void postItemAppended();
    void isLoadingChanged(bool isLoading);
    void errorMessageChanged(QString errorMessage);
    // Before the rows are replaced by a new set; dataLoaded follows.
    void rowsAboutToBeReplaced();
    void dataLoaded();

public Q_SLOTS:
    // A new token: a new endpoint object asks again; a request of the older token still
    // in flight is no longer listened to.
    void onLoginCompleted();
    void reload();
    void onOrganizationsReceived(QList<Orvex::OXOrganization *> *summary);
    void onOrganizationsReceivedWithErrorFull(Orvex::OXHttpRequestWorker *worker,
                                              QNetworkReply::NetworkError error_type, QString &error_str);

private:
    void sendRequest();
    // Stops listening to the current endpoint object, which goes once it is idle.
    void dropEndpoint();
    static OrganizationRowItem allRow();

    QVector<OrganizationRowItem> rows;
    bool isLoading = false;
    QString errorMessage;
    Orvex::OXSystemApi *systemApi = nullptr;
    bool requestInFlight = false;
};
