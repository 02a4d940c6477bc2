#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

// One row of the environment combo box.
struct EnvRowItem
{
    QString displayName;
    // What the session takes as its environment: a host, or a custom entry without its
    // scheme; empty in the row that opens the add dialog.
    QString url;
    // Built-in environments select the production OAuth paths and client.
    bool isProd = false;
};

// The cloud environments the sign-in window offers: the built-in ones first; the
// sign-in controller appends custom rows and the add row in QA mode.
class EnvironmentModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles {
        DisplayNameRole = Qt::UserRole + 1,
        UrlRole,
        // Deliberately without a role name: QML has no business telling the kinds apart.
        IsProdRole,
    };

    explicit EnvironmentModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void append(const EnvRowItem &t_row);
    EnvRowItem atIndex(const int &t_index) const;

private:
    QList<EnvRowItem> rows;
};
