#include "cli/GetCommand.h"

namespace {

const char ProgramHelp[] = R"(Uso: vantolo-get COMANDO [OPÇÕES]

Baixa dados GNSS dos arquivos FTP públicos, como a janela do Vantolo, para
uso em scripts e no cron.

Comandos:
  rbmc         arquivos diários de observação das estações da RBMC
  descritivos  descritivos das estações da RBMC
  mapas        mapas de localização da RBMC (kmz, pdf, png)
  sp3          órbitas SP3 do IGS (igs, igr, igu, igl)
  calendario   dia do ano, data juliana e semana GPS de uma data

Opções:
  -h, --help   mostra esta ajuda; "vantolo-get COMANDO --help" mostra a do comando
  --version    mostra a versão

Servidores, espelhos SP3, conexões por servidor e tempos de espera vêm da
seção [servidores] de /etc/xdg/Vantolo/Vantolo.conf e depois de
~/.config/Vantolo/Vantolo.conf (o do usuário prevalece); nos comandos de
download, --config ARQUIVO lê só esse arquivo.

Um arquivo que já está inteiro na pasta de destino não é baixado de novo;
--sobrescrever baixa mesmo assim. Fora de um terminal cada evento é uma
linha, como no registro da janela; o resumo vai para a saída de erro.

Código de saída: 0 todos os arquivos salvos ou já existentes; 1 algum
arquivo falhou; 2 erro de uso (nada é baixado); 130 interrompido (Ctrl-C);
143 terminado (SIGTERM).

Veja também: man vantolo-get
)";

const char RbmcHelp[] = R"(Uso: vantolo-get rbmc (--estacoes LISTA | --todas) DATA --destino PASTA [--sobrescrever]

Baixa os arquivos diários de observação (ex.: alar2451.zip) das estações
da RBMC, um dia de cada vez, em ordem de data.

Estações:
  --estacoes LISTA   códigos separados por vírgula, maiúsculas ou minúsculas
                     (ex.: alar,vico)
  --todas            as 150 estações do catálogo

DATA, uma destas formas:
  --data AAAA-MM-DD             um dia
  --dia DDD --ano AAAA          dia do ano (1 a 366) e ano
  --de AAAA-MM-DD --ate AAAA-MM-DD
                                todos os dias do período, inclusive

Outras opções:
  --destino PASTA    pasta onde os arquivos são salvos (criada se não existir)
  --sobrescrever     baixa de novo arquivos que já estão no destino
  --config ARQUIVO   lê os servidores só deste arquivo de configuração

Exemplo:
  vantolo-get rbmc --estacoes alar,vico --data 2016-09-01 --destino /dados/rbmc
)";

const char DescriptionsHelp[] = R"(Uso: vantolo-get descritivos (--estacoes LISTA | --todas) --destino PASTA [--sobrescrever]

Baixa os descritivos das estações da RBMC (ex.: Descritivo_ALAR.pdf).

Opções:
  --estacoes LISTA   códigos separados por vírgula, maiúsculas ou minúsculas
  --todas            as 150 estações do catálogo
  --destino PASTA    pasta onde os arquivos são salvos (criada se não existir)
  --sobrescrever     baixa de novo arquivos que já estão no destino
  --config ARQUIVO   lê os servidores só deste arquivo de configuração

Exemplo:
  vantolo-get descritivos --estacoes ALAR,VICO --destino /dados/descritivos
)";

const char MapsHelp[] = R"(Uso: vantolo-get mapas [--tipos LISTA] --destino PASTA [--sobrescrever]

Baixa os mapas de localização da RBMC. Quando o mapa de 2016 não está mais
no servidor, baixa a edição mais nova do mesmo tipo (ex.: RBMC_2024.kmz);
uma edição já presente no destino conta como já existente.

Opções:
  --tipos LISTA      kmz, pdf e/ou png, separados por vírgula (padrão: os três)
  --destino PASTA    pasta onde os arquivos são salvos (criada se não existir)
  --sobrescrever     baixa de novo arquivos que já estão no destino
  --config ARQUIVO   lê os servidores só deste arquivo de configuração

Exemplo:
  vantolo-get mapas --tipos kmz,pdf --destino /dados/mapas
)";

const char Sp3Help[] = R"(Uso: vantolo-get sp3 --produtos LISTA DATA --destino PASTA [--sobrescrever]

Baixa órbitas SP3 (ex.: igs19124.sp3.Z), um dia GPS de cada vez, em ordem
de data. O igl vem do servidor GLONASS; igs, igr e igu que o servidor do
IGS não tiver são procurados nos espelhos, com o nome que cada um usa.

Opções:
  --produtos LISTA   igs, igr, igu e/ou igl, separados por vírgula

DATA, uma destas formas:
  --data AAAA-MM-DD             um dia
  --semana WWWW --dia-semana D  semana GPS e dia da semana (0 domingo a 6 sábado)
  --de AAAA-MM-DD --ate AAAA-MM-DD
                                todos os dias do período, inclusive

Outras opções:
  --destino PASTA    pasta onde os arquivos são salvos (criada se não existir)
  --sobrescrever     baixa de novo arquivos que já estão no destino
  --config ARQUIVO   lê os servidores só deste arquivo de configuração

Exemplo:
  vantolo-get sp3 --produtos igs,igr --semana 1912 --dia-semana 4 --destino /dados/sp3
)";

const char CalendarHelp[] = R"(Uso: vantolo-get calendario (AAAA-MM-DD | --semana WWWW --dia-semana D) [--json]

Mostra, uma por linha, a data, o ano, o dia do ano, a data juliana, a
semana GPS, o dia da semana GPS e o número semana GPS (semana seguida do
dia), como os campos da janela.

Opções:
  --semana WWWW      semana GPS
  --dia-semana D     dia da semana GPS (0 domingo a 6 sábado)
  --json             um objeto JSON em vez das linhas

Exemplo:
  vantolo-get calendario 2016-09-01
)";

} // namespace

QString GetHelpText(const QString &topic)
{
    const char *text = ProgramHelp;
    if (topic == u"rbmc")
        text = RbmcHelp;
    else if (topic == u"descritivos")
        text = DescriptionsHelp;
    else if (topic == u"mapas")
        text = MapsHelp;
    else if (topic == u"sp3")
        text = Sp3Help;
    else if (topic == u"calendario")
        text = CalendarHelp;
    return QString::fromUtf8(text);
}
