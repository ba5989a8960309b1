// How the bridge keeps its secrets: no password in a broker address, none printed, files that
// others may read named, and the credentials of a service read in their place.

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
    void credentials_data();
    void credentials();
};

void BridgeSecretsTest::brokerAddress_data()
{
    QTest::addColumn<QString>("broker");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("secret"); // what neither the shown address nor the problem holds
    QTest::newRow("user and password") << "mqtt://alice:s3cret@b.lab:1883"
                                       << "mqtt://b.lab:1883"
                                       << "s3cret";
    QTest::newRow("user alone") << "mqtts://alice@b.lab"
                                << "mqtts://b.lab"
                                << "alice";
    QTest::newRow("password with a slash and an @") << "mqtt://alice:pa/s@s@b.lab"
                                                    << "mqtt://b.lab"
                                                    << "pa/s";
    QTest::newRow("no host after the password") << "mqtt://alice:s3cret@"
                                                << "mqtt://"
                                                << "s3cret";
    QTest::newRow("no scheme") << "alice:s3cret@b.lab"
                               << "b.lab"
                               << "s3cret";
    QTest::newRow("none") << "mqtts://b.lab:8883"
                          << "mqtts://b.lab:8883"
                          << "";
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
    const int groupReads = int(Own | QFile::ReadGroup);
    const int allRead = int(Own | QFile::ReadGroup | QFile::ReadOther);
    QTest::newRow("password file, owner only")
        << "password-file" << QByteArray("pw\n") << int(Own) << false;
    QTest::newRow("password file, group reads")
        << "password-file" << QByteArray("pw\n") << groupReads << true;
    QTest::newRow("config with a password, all read")
        << "config" << QByteArray("broker = mqtt://b\nusername = u\npassword = pw\n") << allRead
        << true;
    QTest::newRow("config without a password, all read")
        << "config" << QByteArray("broker = mqtt://b\nusername = u\n") << allRead << false;
    QTest::newRow("key file, others read")
        << "key-file" << QByteArray("KEY") << int(Own | QFile::ReadOther) << true;
    QTest::newRow("key file, owner only") << "key-file" << QByteArray("KEY") << int(Own) << false;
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
        QVERIFY2(!line.contains(QLatin1String("pw")), qPrintable(line));
}

void BridgeSecretsTest::credentials_data()
{
    QTest::addColumn<QByteArray>("password"); // the credential's text; null: none
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("expectedPassword");
    QTest::addColumn<bool>("keyTaken");
    // The unit's stand-ins for missing files are a single line end.
    QTest::newRow("blank stand-ins keep the file's password")
        << QByteArray("\n") << QByteArray("\n") << "from-config" << false;
    QTest::newRow("none at all") << QByteArray() << QByteArray() << "from-config" << false;
    QTest::newRow("password and key")
        << QByteArray("s3cret\nignored\n") << QByteArray("KEY\n") << "s3cret" << true;
}

void BridgeSecretsTest::credentials()
{
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, key);
    QFETCH(QString, expectedPassword);
    QFETCH(bool, keyTaken);
    QTemporaryDir dir;
    if (!password.isNull())
        QVERIFY(writeFile(dir.filePath("password"), password, QFile::ReadOwner));
    if (!key.isNull())
        QVERIFY(writeFile(dir.filePath("key"), key, QFile::ReadOwner));
    BridgeOptions o;
    o.password = QStringLiteral("from-config");
    QString error;
    QVERIFY2(o.readCredentials(dir.path(), &error), qPrintable(error));
    QCOMPARE(o.password, expectedPassword);
    QCOMPARE(o.keyFile, keyTaken ? dir.filePath("key") : QString());
    // Read-only for the service's user alone, as systemd leaves them: nothing to warn of.
    QCOMPARE(o.exposedSecrets(), QStringList());
}

QTEST_GUILESS_MAIN(BridgeSecretsTest)
#include "tst_bridgesecrets.moc"
