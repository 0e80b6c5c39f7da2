// The configuration file reader and writer with Windows INI semantics.

#include "kvini.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Permissions only bind a user without privileges: run as root, the test takes the effective
// user "nobody" while it acts, and gives root back at the end.
class SemPrivilegios
{
public:
    // Only root switches user; as any other user nothing changes and Valido is true. If "nobody"
    // is missing or seteuid fails, FTrocou stays false and Valido is false, so the test fails
    // instead of running as root, where permissions would not bind.
    SemPrivilegios()
    {
        if (geteuid() != 0) return;
        const passwd *pw = getpwnam("nobody");
        if (pw && seteuid(pw->pw_uid) == 0) {
            FTrocou = true;
            // A change of user makes the process non-dumpable, which hides /proc/self/fd (where
            // Qt links its unnamed temporary files) from the new user.
            prctl(PR_SET_DUMPABLE, 1);
        }
    }
    ~SemPrivilegios()
    {
        // Failing to regain root aborts the run, since the tests that follow would otherwise run
        // as the wrong user.
        if (FTrocou && seteuid(0) != 0) qFatal("seteuid(0)");
    }
    bool Valido() const { return FTrocou || geteuid() != 0; }

private:
    bool FTrocou = false;
};

} // namespace

class TstKVIni : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;
    // Always writes the same file name with Truncate, so each call replaces the previous content;
    // the result of open is not checked.
    QString Arquivo(const QByteArray &conteudo)
    {
        const QString caminho = FDir.filePath(QStringLiteral("KV_Vexlo.ini"));
        QFile f(caminho);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(conteudo);
        return caminho;
    }
    // Raw bytes with no decoding, so comparisons see the BOM, CR LF and Windows-1252 bytes exactly
    // as stored.
    QByteArray Bytes(const QString &caminho)
    {
        QFile f(caminho);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

private slots:
    void le_data();
    void le();
    void notepadLeIgualAoSimples();
    void arquivoAusente();
    void gravaMantemOResto_data();
    void gravaMantemOResto();
    void arquivoIlegivelNaoEGravado();
    void pastaSemEscritaComArquivoGravavel();
};

// Holds spaces around '=' and around a value, backslashes, quotes, commas and semicolons, comment
// lines starting with ';' and '#', a second "base" that differs only in case, spaces inside a
// section header, and an empty value.
static const QByteArray kIni = "; configuração do monitor\n"
                               "[Banco1]\n"
                               "Banco = Firebird\n"
                               "Servidor=srv01\n"
                               "Base=  C:\\ERP\\DADOS.FDB  \n"
                               "Senha=a,b;\"c\"\\n\n"
                               "# comentário\n"
                               "base=segunda\n"
                               "\n"
                               "[ plataforma ]\n"
                               "TIPO=vexlomanual\n"
                               "Vazio=\n";

void TstKVIni::le_data()
{
    QTest::addColumn<QString>("secao");
    QTest::addColumn<QString>("chave");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("aparado") << "Banco1"
                             << "Banco"
                             << "Firebird";
    // The spaces around the value are trimmed, and the later "base=segunda" in the same section
    // does not replace the first occurrence.
    QTest::newRow("barras invertidas literais") << "Banco1"
                                                << "Base"
                                                << R"(C:\ERP\DADOS.FDB)";
    QTest::newRow("sem aspas nem listas nem escapes") << "Banco1"
                                                      << "Senha"
                                                      << R"(a,b;"c"\n)";
    // "[ plataforma ]" matches PLATAFORMA: spaces inside the brackets are trimmed, and sections
    // and keys match without regard to case.
    QTest::newRow("seção e chave sem caixa") << "PLATAFORMA"
                                             << "tipo"
                                             << "vexlomanual";
    // An empty value, a missing key and a missing section all read as an empty string; the tests
    // make no distinction between them.
    QTest::newRow("vazio") << "Plataforma"
                           << "Vazio"
                           << "";
    QTest::newRow("chave ausente") << "Plataforma"
                                   << "Token"
                                   << "";
    QTest::newRow("seção ausente") << "Timer"
                                   << "Espera"
                                   << "";
    // Servidor exists only in Banco1; a lookup under Plataforma never falls through to another
    // section.
    QTest::newRow("chave de outra seção") << "Plataforma"
                                          << "Servidor"
                                          << "";
}

void TstKVIni::le()
{
    QFETCH(QString, secao);
    QFETCH(QString, chave);
    QFETCH(QString, esperado);
    const QString caminho = Arquivo(kIni);
    QCOMPARE(kvini::Le(caminho, secao, chave), esperado);
}

void TstKVIni::notepadLeIgualAoSimples()
{
    // Saved by Windows Notepad: byte-order mark, CR LF, and (second file) Windows-1252 accents.
    const QString utf8 = Arquivo("\xEF\xBB\xBF[Plataforma]\r\nTransPadrao=999\r\nNome=Conceição\r\n");
    // The BOM before the first section and the CR at each line end must not reach the section name
    // or the values.
    QCOMPARE(kvini::Le(utf8, QStringLiteral("Plataforma"), QStringLiteral("TransPadrao")),
             QStringLiteral("999"));
    QCOMPARE(kvini::Le(utf8, QStringLiteral("Plataforma"), QStringLiteral("Nome")),
             QStringLiteral("Conceição"));
    const QString ansi = Arquivo("[Plataforma]\r\nTransPadrao=999\r\nNome=Concei\xE7\xE3o\r\n");
    QCOMPARE(kvini::Le(ansi, QStringLiteral("Plataforma"), QStringLiteral("Nome")),
             QStringLiteral("Conceição"));
    QCOMPARE(kvini::Le(ansi, QStringLiteral("Plataforma"), QStringLiteral("TransPadrao")),
             QStringLiteral("999"));
}

void TstKVIni::arquivoAusente()
{
    const QString caminho = FDir.filePath(QStringLiteral("nao-existe.ini"));
    QCOMPARE(kvini::Le(caminho, QStringLiteral("Banco1"), QStringLiteral("Banco")), QString());
    QVERIFY(
        kvini::Grava(caminho, QStringLiteral("Banco1"), QStringLiteral("Empresa"), QStringLiteral("_002")));
    // A missing file is created holding only the new section and key, with CR LF line ends.
    QCOMPARE(Bytes(caminho), QByteArray("[Banco1]\r\nEmpresa=_002\r\n"));
    QFile::remove(caminho);
}

// Each row gives the bytes before, the write to make, and the exact bytes after; reading the key
// back must then return the value written.
void TstKVIni::gravaMantemOResto_data()
{
    QTest::addColumn<QByteArray>("antes");
    QTest::addColumn<QString>("secao");
    QTest::addColumn<QString>("chave");
    QTest::addColumn<QString>("valor");
    QTest::addColumn<QByteArray>("depois");
    // The key matches without regard to case and is rewritten with the caller's spelling and no
    // spaces around '='; the section header keeps its spelling, and comments and CR LF stay.
    QTest::newRow("troca a chave, mantém comentários e CR LF")
        << QByteArray("; topo\r\n[Banco1]\r\nEmpresa = _001\r\n; fim\r\n\r\n[Timer]\r\nEspera=5\r\n")
        << "BANCO1"
        << "empresa"
        << "_002" << QByteArray("; topo\r\n[Banco1]\r\nempresa=_002\r\n; fim\r\n\r\n[Timer]\r\nEspera=5\r\n");
    // The new key goes after the section's last key, ahead of the blank line before the next
    // section, with the file's LF line ending.
    QTest::newRow("chave nova no fim da seção")
        << QByteArray("[Banco1]\nBase=x\n\n[Timer]\nEspera=5\n") << "Banco1"
        << "Empresa"
        << "_003" << QByteArray("[Banco1]\nBase=x\nEmpresa=_003\n\n[Timer]\nEspera=5\n");
    // A new section is appended after a blank line, using the file's CR LF.
    QTest::newRow("seção nova no fim")
        << QByteArray("[Banco1]\r\nBase=x\r\n") << "Plataforma"
        << "Tipo"
        << "JADLOG" << QByteArray("[Banco1]\r\nBase=x\r\n\r\n[Plataforma]\r\nTipo=JADLOG\r\n");
    QTest::newRow("Windows-1252 continua Windows-1252")
        << QByteArray("[Banco1]\r\nNome=Jo\xE3o\r\nEmpresa=_001\r\n") << "Banco1"
        << "Empresa"
        << "_002" << QByteArray("[Banco1]\r\nNome=Jo\xE3o\r\nEmpresa=_002\r\n");
    QTest::newRow("BOM continua") << QByteArray("\xEF\xBB\xBF[Banco1]\r\nEmpresa=_001\r\n") << "Banco1"
                                  << "Empresa"
                                  << "_002" << QByteArray("\xEF\xBB\xBF[Banco1]\r\nEmpresa=_002\r\n");
    QTest::newRow("valor com barras")
        << QByteArray("[Banco1]\nBase=a\n") << "Banco1"
        << "Base"
        << R"(C:\ERP\DADOS.FDB)" << QByteArray("[Banco1]\nBase=C:\\ERP\\DADOS.FDB\n");
}

void TstKVIni::gravaMantemOResto()
{
    QFETCH(QByteArray, antes);
    QFETCH(QString, secao);
    QFETCH(QString, chave);
    QFETCH(QString, valor);
    QFETCH(QByteArray, depois);
    const QString caminho = Arquivo(antes);
    QVERIFY(kvini::Grava(caminho, secao, chave, valor));
    QCOMPARE(Bytes(caminho), depois);
    QCOMPARE(kvini::Le(caminho, secao, chave), valor);
}

// A file that exists but cannot be read is not replaced by one holding the new key alone: the
// write is refused with the reason, and the file keeps every setting.
void TstKVIni::arquivoIlegivelNaoEGravado()
{
    QTemporaryDir dir;
    // The folder is opened to everyone, so the refusal can come only from the unreadable file, not
    // from the folder's permissions.
    QCOMPARE(chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const QString caminho = dir.filePath(QStringLiteral("KV_Vexlo.ini"));
    const QByteArray antes("[Banco1]\r\nBase=erp.fdb\r\nEmpresa=_001\r\n[Timer]\r\nEspera=5\r\n");
    {
        QFile f(caminho);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(antes);
    }
    // Mode 0222: "nobody" can open the file for writing but not read it, so a write would
    // otherwise have to drop every setting it could not read.
    QCOMPARE(chmod(QFile::encodeName(caminho).constData(), 0222), 0); // writable, not readable
    QString erro;
    bool gravou;
    {
        SemPrivilegios nobody;
        QVERIFY(nobody.Valido());
        gravou = kvini::Grava(caminho, QStringLiteral("Banco1"), QStringLiteral("Empresa"),
                              QStringLiteral("_002"), &erro);
    }
    QVERIFY(!gravou);
    QVERIFY2(erro.contains(QStringLiteral("não pode ser lido")), qPrintable(erro));
    // Read back after root is restored; not one byte of the file may have changed.
    QCOMPARE(Bytes(caminho), antes);
}

// A folder where nothing new can be made, with a file that can be written: the key is written in
// place and the rest of the file stays.
void TstKVIni::pastaSemEscritaComArquivoGravavel()
{
    QTemporaryDir dir;
    const QString caminho = dir.filePath(QStringLiteral("KV_Vexlo.ini"));
    {
        QFile f(caminho);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Banco1]\r\nEmpresa=_001\r\n[Timer]\r\nEspera=5\r\n");
    }
    // Mode 0666 lets "nobody" write a file owned by another user, while 0555 on the folder forbids
    // creating anything beside it.
    QCOMPARE(chmod(QFile::encodeName(caminho).constData(), 0666), 0);
    QCOMPARE(chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
    QString erro;
    bool gravou;
    {
        SemPrivilegios nobody;
        QVERIFY(nobody.Valido());
        gravou = kvini::Grava(caminho, QStringLiteral("Banco1"), QStringLiteral("Empresa"),
                              QStringLiteral("_002"), &erro);
    }
    // Gives the folder its write permission back before any check can return early, so
    // QTemporaryDir can still remove it.
    chmod(QFile::encodeName(dir.path()).constData(), 0755);
    QVERIFY2(gravou, qPrintable(erro));
    QCOMPARE(Bytes(caminho), QByteArray("[Banco1]\r\nEmpresa=_002\r\n[Timer]\r\nEspera=5\r\n"));
}

QTEST_GUILESS_MAIN(TstKVIni)
#include "tst_kvini.moc"
