#include "kvini.h"

#include "kvtexto.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>

namespace kvini
{
namespace
{

struct Conteudo {
    QStringList linhas;
    QString fimDeLinha = QStringLiteral("\r\n");
    bool bom = false;
    bool cp1252 = false;
    bool existe = false;
    // The file is there but could not be read: why (empty when it was read or is missing).
    QString erroLeitura;
};

Conteudo Carrega(const QString &arquivo)
{
    Conteudo c;
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) {
        if (QFileInfo::exists(arquivo)) c.erroLeitura = f.errorString();
        return c;
    }
    c.existe = true;
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        c.existe = false;
        c.erroLeitura = f.errorString();
        return c;
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        c.bom = true;
        bytes.remove(0, 3);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString texto = utf8.decode(bytes);
    if (utf8.hasError()) {
        texto = kvtexto::DeCp1252(bytes);
        c.cp1252 = true;
    }
    if (!texto.contains(QLatin1String("\r\n")) && texto.contains(QLatin1Char('\n')))
        c.fimDeLinha = QStringLiteral("\n");
    texto.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    texto.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    c.linhas = texto.split(QLatin1Char('\n'));
    if (!c.linhas.isEmpty() && c.linhas.last().isEmpty())
        c.linhas.removeLast(); // the line break that ends the file
    return c;
}

bool EhComentario(const QString &t)
{
    return t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'));
}

// Section name of a "[name]" line, or a null text.
QString Secao(const QString &linha)
{
    const QString t = linha.trimmed();
    if (t.size() >= 2 && t.startsWith(QLatin1Char('[')) && t.contains(QLatin1Char(']')))
        return t.mid(1, t.indexOf(QLatin1Char(']')) - 1).trimmed();
    return QString();
}

// Key of a "key=value" line (null when the line is none), and its value.
QString Chave(const QString &linha, QString *valor = nullptr)
{
    const QString t = linha.trimmed();
    if (t.isEmpty() || EhComentario(t) || t.startsWith(QLatin1Char('['))) return QString();
    const int igual = t.indexOf(QLatin1Char('='));
    if (igual <= 0) return QString();
    if (valor) *valor = t.mid(igual + 1).trimmed();
    return t.left(igual).trimmed();
}

bool Igual(const QString &a, const QString &b)
{
    return a.compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

} // namespace

QString Le(const QString &arquivo, const QString &secao, const QString &chave)
{
    const Conteudo c = Carrega(arquivo);
    bool dentro = false;
    for (const QString &linha : c.linhas) {
        const QString s = Secao(linha);
        if (!s.isNull()) {
            dentro = Igual(s, secao);
            continue;
        }
        if (!dentro) continue;
        QString valor;
        const QString k = Chave(linha, &valor);
        if (!k.isNull() && Igual(k, chave)) return valor; // the first one counts, as on Windows
    }
    return QString();
}

bool Grava(const QString &arquivo, const QString &secao, const QString &chave, const QString &valor,
           QString *erro)
{
    Conteudo c = Carrega(arquivo);
    // Writing a file we could not read would leave it holding this key alone.
    if (!c.erroLeitura.isEmpty()) {
        if (erro)
            *erro = QStringLiteral("o arquivo existe mas não pode ser lido (%1); nada foi gravado")
                        .arg(c.erroLeitura);
        return false;
    }
    const QString nova = chave.trimmed() + QLatin1Char('=') + valor;
    int inicio = -1; // line of the section header
    int ultimaDaSecao = -1;
    bool feito = false;
    for (int i = 0; i < c.linhas.size() && !feito; ++i) {
        const QString s = Secao(c.linhas[i]);
        if (!s.isNull()) {
            if (inicio >= 0) break; // the section ended without the key
            if (Igual(s, secao)) {
                inicio = i;
                ultimaDaSecao = i;
            }
            continue;
        }
        if (inicio < 0) continue;
        if (!c.linhas[i].trimmed().isEmpty()) ultimaDaSecao = i;
        const QString k = Chave(c.linhas[i]);
        if (!k.isNull() && Igual(k, chave)) {
            c.linhas[i] = nova;
            feito = true;
        }
    }
    if (!feito) {
        if (inicio >= 0) {
            c.linhas.insert(ultimaDaSecao + 1, nova);
        } else {
            if (!c.linhas.isEmpty() && !c.linhas.last().trimmed().isEmpty()) c.linhas << QString();
            c.linhas << QLatin1Char('[') + secao.trimmed() + QLatin1Char(']') << nova;
        }
    }
    QString texto = c.linhas.join(c.fimDeLinha) + c.fimDeLinha;
    QByteArray bytes = c.cp1252 ? kvtexto::ParaCp1252(texto) : texto.toUtf8();
    if (c.bom) bytes.prepend("\xEF\xBB\xBF");
    QSaveFile f(arquivo);
    // A folder where no new file can be made, holding a file that can be written: write in place.
    f.setDirectWriteFallback(true);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (erro) *erro = f.errorString();
        return false;
    }
    return true;
}

} // namespace kvini
