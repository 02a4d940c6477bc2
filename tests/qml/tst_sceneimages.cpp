// Every image that a scene names exists in the resources, decodes, and comes in the 2x and
// 3x sizes that high-density screens pick.
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

class TestSceneImages : public QObject
{
    Q_OBJECT

private:
    // Image resource paths (":/images/…") named by the scenes, with the scenes naming them.
    static QMap<QString, QStringList> namedImages()
    {
        QMap<QString, QStringList> images;
        const QRegularExpression url(QStringLiteral("\"qrc(:/images/[^\"]+)\""));
        QDirIterator scenes(QStringLiteral(":/"), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
        while (scenes.hasNext()) {
            const QString scene = scenes.next();
            QFile file(scene);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(file.readAll());
            QRegularExpressionMatchIterator matches = url.globalMatch(text);
            while (matches.hasNext())
                images[matches.next().captured(1)] << scene;
        }
        return images;
    }

private Q_SLOTS:
    void everyNamedImageLoads_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("scenes");
        const QMap<QString, QStringList> images = namedImages();
        for (auto it = images.cbegin(); it != images.cend(); ++it)
            QTest::newRow(qPrintable(it.key())) << it.key() << it.value().join(QStringLiteral(", "));
    }

    void everyNamedImageLoads()
    {
        QFETCH(QString, path);
        QFETCH(QString, scenes);
        const QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path + " named by " + scenes + " does not load"));
        const QString stem = path.left(path.lastIndexOf(QLatin1Char('.')));
        for (int scale : {2, 3}) {
            const QString dense = QStringLiteral("%1@%2x.png").arg(stem).arg(scale);
            const QImage denseImage(dense);
            QVERIFY2(!denseImage.isNull(), qPrintable(dense + " does not load"));
            QCOMPARE(denseImage.size(), image.size() * scale);
        }
    }

    void scenesNameTheirImages()
    {
        // The scan itself: the main window and its dialogs name their icons, so an empty
        // result would mean the check above checked nothing.
        const QMap<QString, QStringList> images = namedImages();
        for (const char *expected :
             {":/images/app_icon.png", ":/images/settings_clicked_icon.png", ":/images/device_manage_icon.png",
              ":/images/check-circle-solid.png", ":/images/talvoria_logo.png"})
            QVERIFY2(images.contains(QLatin1String(expected)), expected);
    }
};

QTEST_GUILESS_MAIN(TestSceneImages)
#include "tst_sceneimages.moc"
