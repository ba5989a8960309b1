// How the bridge keeps its secrets: no password in a broker address, none printed, and files
// that others may read named.

#include "remote/BridgeOptions.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

bool writeFile(const QString &path, const QByteArray &text, QFile::Permissions mode)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() &&
           file.setPermissions(mode);
}

const QFile::Permissions Own = QFile::ReadOwner | QFile::WriteOwner;

} // namespace

class BridgeSecretsTest : public QObject
{
    Q_OBJECT

private slots:
    void brokerAddress_data();
    void brokerAddress();
    void readableSecrets_data();
    void readableSecrets();
};

void BridgeSecretsTest::brokerAddress_data()
{
    QTest::addColumn<QString>("broker");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("secret"); // what neither the shown address nor the problem holds
    const auto row = [](const char *name, const char *broker, const char *shown,
                        const char *secret) {
        QTest::newRow(name) << QString(broker) << QString(shown) << QString(secret);
    };
    row("user and password", "mqtt://alice:s3cret@b.lab:1883", "mqtt://b.lab:1883", "s3cret");
    row("user alone", "mqtts://alice@b.lab", "mqtts://b.lab", "alice");
    row("password with a slash and an @", "mqtt://alice:pa/s@s@b.lab", "mqtt://b.lab", "pa/s");
    row("no host after the password", "mqtt://alice:s3cret@", "mqtt://", "s3cret");
    row("no scheme", "alice:s3cret@b.lab", "b.lab", "s3cret");
    row("none", "mqtts://b.lab:8883", "mqtts://b.lab:8883", "");
}

void BridgeSecretsTest::brokerAddress()
{
    QFETCH(QString, broker);
    QFETCH(QString, shown);
    QFETCH(QString, secret);
    BridgeOptions o;
    o.broker = broker;
    QCOMPARE(o.shownBroker(), shown);
    const QString problem = o.problem();
    if (secret.isEmpty()) {
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        return;
    }
    QVERIFY2(problem.contains("--username") && problem.contains("--password-file"),
             qPrintable(problem));
    QVERIFY2(!problem.contains(secret), qPrintable(problem));
}

void BridgeSecretsTest::readableSecrets_data()
{
    QTest::addColumn<QString>("kind"); // how the file is read
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("warned");
    const auto row = [](const char *name, const char *kind, const char *text,
                        QFile::Permissions mode, bool warned) {
        QTest::newRow(name) << QString(kind) << QByteArray(text) << int(mode) << warned;
    };
    const QByteArray config("broker = mqtt://b\nusername = u\n");
    // The password holds a character no temporary folder's name has, so that finding it in a
    // warning means the warning shows it.
    row("password file, owner only", "password-file", "p#w\n", Own, false);
    row("password file, group reads", "password-file", "p#w\n", Own | QFile::ReadGroup, true);
    row("config with a password, all read", "config", config + "password = p#w\n",
        Own | QFile::ReadGroup | QFile::ReadOther, true);
    row("config without a password, all read", "config", config,
        Own | QFile::ReadGroup | QFile::ReadOther, false);
    row("key file, others read", "key-file", "KEY", Own | QFile::ReadOther, true);
}

void BridgeSecretsTest::readableSecrets()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, text);
    QFETCH(int, mode);
    QFETCH(bool, warned);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("secret"));
    QVERIFY(writeFile(path, text, QFile::Permissions(mode)));
    BridgeOptions o;
    QString error;
    if (kind == QLatin1String("password-file"))
        QVERIFY(o.readPasswordFile(path, &error));
    else if (kind == QLatin1String("config"))
        QVERIFY2(o.readConfig(path, &error), qPrintable(error));
    else
        o.keyFile = path;
    const QStringList warnings = o.exposedSecrets();
    QCOMPARE(warnings.size(), warned ? 1 : 0);
    if (warned)
        QVERIFY2(warnings.first().contains(path), qPrintable(warnings.first()));
    for (const QString &line : warnings)
        QVERIFY2(!line.contains(QLatin1String("p#w")), qPrintable(line));
}

QTEST_GUILESS_MAIN(BridgeSecretsTest)
#include "tst_bridgesecrets.moc"
