#pragma once
// The JSON library reads and writes nested arrays and objects by recursion, one stack frame per
// level: an answer nested deep enough (a broken or hostile service) ends the program on the stack
// instead of failing one invoice. Answers are measured before they are parsed; ours nest three or
// four levels, so a generous limit refuses nothing real.

#include <string_view>

namespace kvjson
{
constexpr int ProfundidadeMaxima = 64;

// How deep the arrays and objects of a JSON text nest (brackets inside strings do not count);
// stops counting at limite + 1, so a huge answer costs one pass at most.
inline int Profundidade(std::string_view texto, int limite = ProfundidadeMaxima)
{
    int nivel = 0, maximo = 0;
    bool emTexto = false, escape = false;
    for (const char c : texto) {
        if (emTexto) {
            if (escape)
                escape = false;
            else if (c == '\\')
                escape = true;
            else if (c == '"')
                emTexto = false;
            continue;
        }
        if (c == '"') {
            emTexto = true;
        } else if (c == '[' || c == '{') {
            if (++nivel > maximo) {
                maximo = nivel;
                if (maximo > limite) return maximo;
            }
        } else if (c == ']' || c == '}') {
            if (nivel > 0) --nivel;
        }
    }
    return maximo;
}

inline bool AninhadoDemais(std::string_view texto, int limite = ProfundidadeMaxima)
{
    return Profundidade(texto, limite) > limite;
}
} // namespace kvjson
