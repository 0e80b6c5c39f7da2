/*
 * The constructor does all the work. It runs the openssl program three times inside its own
 * temporary folder, then loads the authority, the server certificate and its unencrypted RSA key
 * into the public members. Erro is empty only when every step worked, so callers check it before
 * using the members, which stay null after a failure.
 */
#pragma once
// A certificate authority and a server certificate (127.0.0.1 and localhost) made for one test run
// with the openssl program, in a temporary folder that goes with the object.

#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>

#include <QFile>
#include <QStandardPaths>

namespace kvtest
{
class CertificadoTeste
{
public:
    CertificadoTeste()
    {
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        // A missing openssl or an unusable folder ends here, with every member left null.
        if (openssl.isEmpty() || !FPasta.isValid()) {
            FErro = QStringLiteral("openssl não encontrado");
            return;
        }
        QFile ext(FPasta.filePath(QStringLiteral("ext.cnf")));
        ext.open(QIODevice::WriteOnly);
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n");
        ext.close();
        // The order matters. First comes a self-signed authority, then a server key and request,
        // then the authority signs the request with the extensions of ext.cnf. The relative file
        // names all resolve in the folder.
        const QList<QStringList> passos = {
            {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days",
             "2", "-subj", "/CN=KV Vexlo Teste CA"},
            {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "srv.key", "-out", "srv.csr", "-subj",
             "/CN=127.0.0.1"},
            {"x509", "-req", "-in", "srv.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
             "srv.pem", "-days", "2", "-extfile", "ext.cnf"},
        };
        for (const QStringList &args : passos) {
            QProcess p;
            p.setWorkingDirectory(FPasta.path());
            p.start(openssl, args);
            // The first step that times out after a minute or exits non-zero stops the run and
            // keeps its error output as the message.
            if (!p.waitForFinished(60000) || p.exitCode() != 0) {
                FErro = QString::fromLocal8Bit(p.readAllStandardError());
                return;
            }
        }
        Autoridade = QSslCertificate::fromPath(Arquivo(QStringLiteral("ca.pem"))).value(0);
        Certificado = QSslCertificate::fromPath(Arquivo(QStringLiteral("srv.pem"))).value(0);
        QFile k(Arquivo(QStringLiteral("srv.key")));
        k.open(QIODevice::ReadOnly);
        Chave = QSslKey(&k, QSsl::Rsa, QSsl::Pem);
        if (Autoridade.isNull() || Certificado.isNull() || Chave.isNull())
            FErro = QStringLiteral("PEM ilegível");
    }
    QString Erro() const { return FErro; }
    QString Arquivo(const QString &nome) const { return FPasta.filePath(nome); }
    QSslCertificate Autoridade, Certificado;
    QSslKey Chave;

private:
    // Owns the generated files, so paths from Arquivo are usable only while the object lives.
    QTemporaryDir FPasta;
    QString FErro;
};
} // namespace kvtest
