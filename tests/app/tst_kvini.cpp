// The configuration file reader and writer with Windows INI semantics.

#include "kvini.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Qt Test fixture for kvini::Le and kvini::Grava: each case writes its input through Arquivo into
// one file inside FDir and compares the raw bytes afterwards.
class TstKVIni : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;
    // Writes the bytes unchanged to the same file name on every call, truncating, so a case sees
    // only its own content; the QFile closes when it leaves scope, before the caller uses the
    // path.
    QString Arquivo(const QByteArray &conteudo)
    {
        const QString caminho = FDir.filePath(QStringLiteral("KV_Vexlo.ini"));
        QFile f(caminho);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(conteudo);
        return caminho;
    }
    // Returns the file's raw bytes with no decoding, so comparisons catch any change to the
    // byte-order mark, the line endings or the 8-bit encoding.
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
};

// One sample covering the reader's rules: spaces around '=', a padded value, backslashes, quotes,
// commas and a semicolon inside a value, comment lines starting with ';' and '#', a second "base"
// key differing only in case, a blank line, a padded section header and an empty value.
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
    // Banco1 has both Base and base; the expected value is the first one's, with the two spaces on
    // each side trimmed and each backslash kept as one character.
    QTest::newRow("barras invertidas literais") << "Banco1"
                                                << "Base"
                                                << R"(C:\ERP\DADOS.FDB)";
    // Nothing after the first '=' is interpreted: the quotes, the comma, the semicolon and the
    // two-character backslash-n come back as written.
    QTest::newRow("sem aspas nem listas nem escapes") << "Banco1"
                                                      << "Senha"
                                                      << R"(a,b;"c"\n)";
    // "[ plataforma ]" matches "PLATAFORMA": the header's name is trimmed, and both section and
    // key compare without case.
    QTest::newRow("seção e chave sem caixa") << "PLATAFORMA"
                                             << "tipo"
                                             << "vexlomanual";
    QTest::newRow("vazio") << "Plataforma"
                           << "Vazio"
                           << "";
    // A missing key, a missing section and a key of another section all give an empty string, the
    // same result as an empty value.
    QTest::newRow("chave ausente") << "Plataforma"
                                   << "Token"
                                   << "";
    QTest::newRow("seção ausente") << "Timer"
                                   << "Espera"
                                   << "";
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
    // The byte-order mark before "[Plataforma]" must not hide the first section, and the CR of
    // each CR LF must not end up in "999".
    QCOMPARE(kvini::Le(utf8, QStringLiteral("Plataforma"), QStringLiteral("TransPadrao")),
             QStringLiteral("999"));
    QCOMPARE(kvini::Le(utf8, QStringLiteral("Plataforma"), QStringLiteral("Nome")),
             QStringLiteral("Conceição"));
    // Without a byte-order mark the accented bytes are not valid UTF-8, and they must still read
    // as the same text as the UTF-8 file.
    const QString ansi = Arquivo("[Plataforma]\r\nTransPadrao=999\r\nNome=Concei\xE7\xE3o\r\n");
    QCOMPARE(kvini::Le(ansi, QStringLiteral("Plataforma"), QStringLiteral("Nome")),
             QStringLiteral("Conceição"));
    QCOMPARE(kvini::Le(ansi, QStringLiteral("Plataforma"), QStringLiteral("TransPadrao")),
             QStringLiteral("999"));
}

// Reading a file that does not exist gives a null string; writing then creates it holding only the
// section and the key, with CR LF line endings.
void TstKVIni::arquivoAusente()
{
    const QString caminho = FDir.filePath(QStringLiteral("nao-existe.ini"));
    QCOMPARE(kvini::Le(caminho, QStringLiteral("Banco1"), QStringLiteral("Banco")), QString());
    QVERIFY(
        kvini::Grava(caminho, QStringLiteral("Banco1"), QStringLiteral("Empresa"), QStringLiteral("_002")));
    QCOMPARE(Bytes(caminho), QByteArray("[Banco1]\r\nEmpresa=_002\r\n"));
    QFile::remove(caminho);
}

void TstKVIni::gravaMantemOResto_data()
{
    QTest::addColumn<QByteArray>("antes");
    QTest::addColumn<QString>("secao");
    QTest::addColumn<QString>("chave");
    QTest::addColumn<QString>("valor");
    QTest::addColumn<QByteArray>("depois");
    // The section is found without case but its header keeps "[Banco1]"; the key line is rewritten
    // as the caller spelled it, with no spaces around '=', and every other line, comment and CR LF
    // stays.
    QTest::newRow("troca a chave, mantém comentários e CR LF")
        << QByteArray("; topo\r\n[Banco1]\r\nEmpresa = _001\r\n; fim\r\n\r\n[Timer]\r\nEspera=5\r\n")
        << "BANCO1"
        << "empresa"
        << "_002" << QByteArray("; topo\r\n[Banco1]\r\nempresa=_002\r\n; fim\r\n\r\n[Timer]\r\nEspera=5\r\n");
    // A new key goes after the section's last key, before the blank line that precedes [Timer],
    // and uses the file's LF endings.
    QTest::newRow("chave nova no fim da seção")
        << QByteArray("[Banco1]\nBase=x\n\n[Timer]\nEspera=5\n") << "Banco1"
        << "Empresa"
        << "_003" << QByteArray("[Banco1]\nBase=x\nEmpresa=_003\n\n[Timer]\nEspera=5\n");
    // A missing section is appended after one blank line, with CR LF because the file already uses
    // it.
    QTest::newRow("seção nova no fim")
        << QByteArray("[Banco1]\r\nBase=x\r\n") << "Plataforma"
        << "Tipo"
        << "JADLOG" << QByteArray("[Banco1]\r\nBase=x\r\n\r\n[Plataforma]\r\nTipo=JADLOG\r\n");
    // Rewriting one line leaves the other lines' Windows-1252 bytes as they were.
    QTest::newRow("Windows-1252 continua Windows-1252")
        << QByteArray("[Banco1]\r\nNome=Jo\xE3o\r\nEmpresa=_001\r\n") << "Banco1"
        << "Empresa"
        << "_002" << QByteArray("[Banco1]\r\nNome=Jo\xE3o\r\nEmpresa=_002\r\n");
    QTest::newRow("BOM continua") << QByteArray("\xEF\xBB\xBF[Banco1]\r\nEmpresa=_001\r\n") << "Banco1"
                                  << "Empresa"
                                  << "_002" << QByteArray("\xEF\xBB\xBF[Banco1]\r\nEmpresa=_002\r\n");
    // Backslashes are written as single characters, not escaped.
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
    // Grava returns true on success; after the byte comparison, reading the key back must give the
    // value just written.
    QVERIFY(kvini::Grava(caminho, secao, chave, valor));
    QCOMPARE(Bytes(caminho), depois);
    QCOMPARE(kvini::Le(caminho, secao, chave), valor);
}

QTEST_GUILESS_MAIN(TstKVIni)
#include "tst_kvini.moc"
