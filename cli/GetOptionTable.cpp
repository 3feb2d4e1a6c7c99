/*
 * Holds the command line of vantolo-get as data: the options with their value names and help, the
 * commands with their grouped options, and the sets of options that exclude each other. Each table
 * is built on its first use and then stays unchanged, so the finders can hand out pointers into
 * it. Options are tied to commands by name alone: a command's groups list names, and FindOption
 * turns a name back into its row. A new option therefore needs a row among the options and a place
 * in a group of each command that takes it.
 */
#include "cli/GetOptionTable.h"

using Action = GetCommand::Action;

namespace {

// Turns a braced list of literals into the QStringList that groups and conflict sets hold. The
// bytes are read as Latin-1, one character each, so option names have to stay plain ASCII;
// accented text belongs in the headings and help, which are read as UTF-8.
QStringList Names(std::initializer_list<const char *> names)
{
    QStringList list;
    for (const char *name : names)
        list << QLatin1String(name);
    return list;
}

// Shared tail of the last group of rbmc, descritivos, mapas, sp3 and sessao: an option added here
// reaches all five at once. estacoes takes no destination and names --config by itself. This list
// is filled at program start and GetCommands() reads it on its first call, so that call must not
// come from the initializer of a global in another file, which may run earlier.
const QStringList DownloadOptions = Names({"--destino", "--pastas", "--sobrescrever", "--nao-esperar", "--config"});

} // namespace

// The order of the rows has no effect on the help of a command, which follows the command's
// groups. One row serves every command that lists the option, so its text has to be true for all
// of them: --data is one row for rbmc, descritivos, sp3 and estacoes.
const QList<OptionRow> &GetOptions()
{
    // Each row is name, value name, help. nullptr in the second place makes the option a flag:
    // --todas stands alone, while --data takes a value and is shown as "--data AAAA-MM-DD".
    // CommandHelp reads the value name as Latin-1, so accents are possible only in the help.
    static const QList<OptionRow> options{
        {"--estacoes", "LISTA", "códigos separados por vírgula, maiúsculas ou minúsculas (ex.: alar,vico)"},
        {"--todas", nullptr, "as 150 estações do catálogo"},
        {"--tipos", "LISTA", "kmz, pdf e/ou png, separados por vírgula (padrão: os três)"},
        {"--produtos", "LISTA", "igs, igr, igu, igl, cod (CODE) e/ou clk (relógios), separados por vírgula"},
        {"--data", "AAAA-MM-DD", "um dia"},
        {"--dia", "DDD", "dia do ano (1 a 366), com --ano"},
        {"--ano", "AAAA", "o ano, com --dia"},
        {"--semana", "WWWW", "semana GPS, com --dia-semana"},
        {"--dia-semana", "D", "dia da semana GPS (0 domingo a 6 sábado), com --semana"},
        {"--de", "AAAA-MM-DD", "primeiro dia de um período, com --ate"},
        {"--ate", "AAAA-MM-DD", "último dia do período, inclusive"},
        {"--destino", "PASTA", "pasta onde os arquivos são salvos (criada se não existir)"},
        {"--pastas", "MODELO", "pastas dentro do destino: {ano}, {dia}, {semana}, {estacao} (ex.: {ano}/{dia})"},
        {"--sobrescrever", nullptr, "baixa de novo arquivos que já estão no destino"},
        {"--nao-esperar", nullptr, "termina com status 1 se outra execução grava na mesma pasta"},
        {"--config", "ARQUIVO", "lê os servidores só deste arquivo de configuração"},
        {"--json", nullptr, "JSON em vez das linhas"},
        {"--perto", "LAT,LON", "ponto do levantamento: -22.68,-45.00 ou 22°40'48\"S 45°00'00\"W"},
        {"--quantas", "N", "as N estações mais próximas do ponto de --perto"},
        {"--raio", "KM", "as estações a até KM quilômetros do ponto de --perto"},
        {"--longe", nullptr, "baixa mesmo quando a estação mais próxima fica a mais de 500 km do ponto de --perto"},
        {"--so-com-dados", nullptr, "só as estações que têm arquivo no dia (uma listagem da pasta do dia)"},
        {"--rinex3", nullptr, "o arquivo diário RINEX 3 (SSSS00BRA_R_AAAADDD0000_01D_15S_MO.crx.gz) em vez do zip"},
        {"--descompactar", nullptr, "grava ao lado de cada arquivo o que ele contém, até o RINEX"},
        {"--inicio", "HORA", "início da sessão, 'AAAA-MM-DD HH:MM[:SS]' na hora de --fuso"},
        {"--fim", "HORA", "fim da sessão, 'AAAA-MM-DD HH:MM[:SS]' na hora de --fuso"},
        {"--fuso", "ZONA", "fuso das horas: um nome IANA (America/Sao_Paulo), UTC, UTC-3 ou BRT, AMT, ACT, FNT; padrão: o do sistema"},
        {"--intervalo", "S", "só as épocas múltiplas de S segundos no dia (ex.: 30)"},
        {"--taxa", "15s|1s", "15s: os arquivos diários (padrão); 1s: os de 15 minutos a 1 s (RINEX 3)"},
        {"--rover", "ARQUIVO", "arquivo de observação do rover (ou uma pasta deles): dá o ponto, o início, o fim e a taxa; pode repetir"},
        {"--margem", "MINUTOS", "com --rover, alarga a sessão em MINUTOS antes da primeira época e depois da última"},
        {"--orbitas", nullptr, "também as órbitas (final, senão rápida, senão ultrarrápida) e os relógios de cada dia"},
    };
    return options;
}

// Commands appear in the program's help in this order, and the groups and their options appear in
// a command's own help as written here. descompactar has no groups, so OptionsOf gives an empty
// list for it.
const QList<CommandRow> &GetCommands()
{
    // The usage is printed after "Uso: vantolo-get ", so its later lines carry their own indent:
    // seven spaces for a continuation, five before the second form of sessao, which puts that
    // "vantolo-get" right under the first. Nothing wraps the descriptions, so their line breaks
    // are written by hand. Paths must keep the spelling the help replaces, as ~/.cache/Vantolo
    // does in estacoes. The closing flags are positional: calendario sets takesDate, and
    // descompactar has to write false for it to reach takesFiles.
    static const QList<CommandRow> commands{
        {"rbmc", Action::Rbmc, "arquivos diários de observação das estações da RBMC",
         "rbmc (--estacoes LISTA | --todas | --perto LAT,LON (--quantas N | --raio KM) [--longe] [--so-com-dados])\n"
         "       DATA --destino PASTA [--sobrescrever]",
         "Baixa os arquivos diários de observação (ex.: alar2451.zip) das estações\n"
         "da RBMC, um dia de cada vez, em ordem de data.",
         {{"Estações", Names({"--estacoes", "--todas"})},
          {"Ou as estações perto de um ponto", Names({"--perto", "--quantas", "--raio", "--longe", "--so-com-dados"})},
          {"DATA, uma destas formas", Names({"--data", "--dia", "--ano", "--de", "--ate"})},
          {"Outras opções", Names({"--rinex3", "--descompactar"}) + DownloadOptions}},
         "vantolo-get rbmc --estacoes alar,vico --data 2016-09-01 --destino /dados/rbmc"},
        {"descritivos", Action::Descriptions, "descritivos das estações da RBMC",
         "descritivos (--estacoes LISTA | --todas | --perto LAT,LON (--quantas N | --raio KM) [--longe])\n"
         "       [--so-com-dados --data AAAA-MM-DD] --destino PASTA [--sobrescrever]",
         "Baixa os descritivos das estações da RBMC (ex.: Descritivo_ALAR.pdf). Com\n"
         "--so-com-dados e --data, só os das estações que têm arquivo naquele dia.",
         {{"Estações", Names({"--estacoes", "--todas"})},
          {"Ou as estações perto de um ponto", Names({"--perto", "--quantas", "--raio", "--longe"})},
          {"Só as que têm dados num dia", Names({"--so-com-dados", "--data"})},
          {"Outras opções", DownloadOptions}},
         "vantolo-get descritivos --estacoes ALAR,VICO --destino /dados/descritivos"},
        {"mapas", Action::Maps, "mapas de localização da RBMC (kmz, pdf, png)",
         "mapas [--tipos LISTA] --destino PASTA [--sobrescrever]",
         "Baixa os mapas de localização da RBMC. Quando o mapa de 2016 não está mais\n"
         "no servidor, baixa a edição mais nova do mesmo tipo (ex.: RBMC_2024.kmz);\n"
         "uma edição já presente no destino conta como já existente.",
         {{"Opções", Names({"--tipos"}) + DownloadOptions}},
         "vantolo-get mapas --tipos kmz,pdf --destino /dados/mapas"},
        {"sp3", Action::Sp3, "órbitas SP3 (igs, igr, igu, igl; cod do CODE) e relógios (clk) do IGS",
         "sp3 --produtos LISTA DATA --destino PASTA [--sobrescrever]",
         "Baixa órbitas SP3 (ex.: igs19124.sp3.Z), um dia GPS de cada vez, em ordem\n"
         "de data. O igl vem do servidor GLONASS; igs, igr e igu que o servidor do\n"
         "IGS não tiver são procurados nos espelhos, com o nome que cada um usa.\n"
         "clk: os relógios finais de 30 s (ex.: igs19124.clk_30s.Z) ou, antes que\n"
         "saiam, os rápidos (igr19124.clk.Z), nas mesmas pastas. cod: as órbitas\n"
         "finais do CODE, só dos espelhos (cod19124.eph.Z; da semana 2238 em\n"
         "diante, COD0OPSFIN_AAAADDD0000_01D_05M_ORB.SP3.gz).",
         {{"Opções", Names({"--produtos"})},
          {"DATA, uma destas formas", Names({"--data", "--semana", "--dia-semana", "--de", "--ate"})},
          {"Outras opções", Names({"--descompactar"}) + DownloadOptions}},
         "vantolo-get sp3 --produtos igs,igr --semana 1912 --dia-semana 4 --destino /dados/sp3"},
        {"calendario", Action::Calendar, "dia do ano, data juliana e semana GPS de uma data",
         "calendario (AAAA-MM-DD | --semana WWWW --dia-semana D) [--json]",
         "Mostra, uma por linha, a data, o ano, o dia do ano, a data juliana, a\n"
         "semana GPS, o dia da semana GPS e o número semana GPS (semana seguida do\n"
         "dia), como os campos da janela.",
         {{"Opções", Names({"--semana", "--dia-semana", "--json"})}},
         "vantolo-get calendario 2016-09-01", true},
        {"estacoes", Action::Stations, "estações da RBMC: nome, lugar, distância a um ponto, dados do dia",
         "estacoes [--data AAAA-MM-DD [--so-com-dados]] [--perto LAT,LON]\n"
         "       [--quantas N | --raio KM] [--json]",
         "Lista as estações da RBMC: código, nome, município/UF, coordenadas e, com\n"
         "--perto, a distância ao ponto (as mais próximas primeiro); com --data, se a\n"
         "estação tem arquivo naquele dia (uma listagem da pasta do dia). Nomes e\n"
         "coordenadas vêm do mapa mais novo da rede (cartogramas/RBMC_AAAA.kmz),\n"
         "guardado em ~/.cache/Vantolo e lido de novo do servidor a cada 30 dias;\n"
         "sem servidor, vale o que está guardado.",
         {{"Opções", Names({"--perto", "--quantas", "--raio", "--data", "--so-com-dados", "--json", "--config"})}},
         "vantolo-get estacoes --perto \"22°40'48\\\"S 45°00'00\\\"W\" --quantas 3 --data 2016-09-01"},
        {"sessao", Action::Session, "observações de uma sessão de levantamento, emendadas e cortadas",
         "sessao (--estacoes LISTA | --perto LAT,LON (--quantas N | --raio KM) [--longe])\n"
         "       --inicio 'AAAA-MM-DD HH:MM' --fim 'AAAA-MM-DD HH:MM' [--fuso ZONA]\n"
         "       [--taxa 15s|1s] [--rinex3] [--intervalo S] [--orbitas] --destino PASTA [--json]\n"
         "     vantolo-get sessao --rover ARQUIVO [--rover ARQUIVO...]\n"
         "       [--quantas N | --raio KM | --estacoes LISTA] [--perto LAT,LON] [--margem MINUTOS]\n"
         "       [--intervalo S] [--orbitas] --destino PASTA [--json]",
         "Baixa e descompacta os arquivos que cobrem a sessão (os diários de cada dia\n"
         "que ela toca ou, com --taxa 1s, os de 15 minutos a 1 s) e grava, por\n"
         "estação, um só arquivo de observação com as épocas de --inicio a --fim (as\n"
         "épocas contam o tempo GPS), no RINEX dos arquivos; diz, por estação, a\n"
         "primeira e a última época, as épocas gravadas e as esperadas, as lacunas e\n"
         "se a sessão está coberta. Status 0 quando todas estão cobertas. Com --perto,\n"
         "as estações mais próximas cujos arquivos cobrem a sessão no servidor; uma\n"
         "mais próxima sem algum deles é passada e dita. Sessões de até 7 dias (a 1 s,\n"
         "até 24 horas).\n"
         "Com --rover, a sessão vem do arquivo de observação do rover (RINEX 2, 3 ou 4,\n"
         "Hatanaka, .gz, .Z ou zip): o ponto (APPROX POSITION XYZ), da primeira à\n"
         "última época (mais --margem), e a taxa: rover abaixo de 15 s leva os arquivos\n"
         "de 1 s; os da base são gravados no intervalo do rover quando ele é múltiplo\n"
         "do deles. Cada rover tem sua pasta no destino; diz, por base, a linha de\n"
         "base, a parte das épocas do rover que a base tem e as lacunas.",
         {{"Estações", Names({"--estacoes"})},
          {"Ou as estações perto de um ponto", Names({"--perto", "--quantas", "--raio", "--longe"})},
          {"Ou a sessão do arquivo do rover", Names({"--rover", "--margem"})},
          {"Opções", Names({"--inicio", "--fim", "--fuso", "--taxa", "--rinex3", "--intervalo", "--orbitas", "--json"})},
          {"Outras opções", DownloadOptions}},
         "vantolo-get sessao --estacoes braz,goja --inicio '2024-07-27 19:00' --fim '2024-07-27 23:30' "
         "--fuso America/Sao_Paulo --destino ~/sessao"},
        {"descompactar", Action::Unpack, "descompacta arquivos já baixados até o RINEX",
         "descompactar ARQUIVO...",
         "Grava ao lado de cada arquivo o que ele contém, camada após camada, até o\n"
         "RINEX: os membros de um .zip, o arquivo sem .Z ou .gz, e o Hatanaka (CRINEX)\n"
         "descomprimido: .AAd em .AAo, .crx em .rnx. O arquivo original fica. Termina\n"
         "com status 1 se algum arquivo não pôde ser descompactado.",
         {},
         "vantolo-get descompactar /dados/rbmc/*.zip", false, true},
    };
    return commands;
}

// A row belongs to one action, so a rule common to several commands is repeated for each. The rows
// speak only of options that exclude each other; an option that lacks its partner, such as --dia
// without --ano, breaks none of them.
const QList<ConflictRow> &GetConflicts()
{
    // Options that belong together share a set. For rbmc, --dia with --ano touches one set and
    // stands; --dia with --data touches two and gives the message. The ways of choosing stations
    // are written as pairs, so each message names just the two options that clash. sessao has no
    // row for --rover, since its second form allows --perto or --estacoes beside it.
    static const QList<ConflictRow> conflicts{
        {Action::Rbmc, {Names({"--estacoes"}), Names({"--todas"})}, "use --estacoes ou --todas, não as duas"},
        {Action::Descriptions, {Names({"--estacoes"}), Names({"--todas"})}, "use --estacoes ou --todas, não as duas"},
        {Action::Rbmc, {Names({"--estacoes"}), Names({"--perto"})}, "use --estacoes ou --perto, não as duas"},
        {Action::Rbmc, {Names({"--todas"}), Names({"--perto"})}, "use --todas ou --perto, não as duas"},
        {Action::Descriptions, {Names({"--estacoes"}), Names({"--perto"})}, "use --estacoes ou --perto, não as duas"},
        {Action::Descriptions, {Names({"--todas"}), Names({"--perto"})}, "use --todas ou --perto, não as duas"},
        {Action::Rbmc, {Names({"--quantas"}), Names({"--raio"})}, "use --quantas ou --raio, não as duas"},
        {Action::Descriptions, {Names({"--quantas"}), Names({"--raio"})}, "use --quantas ou --raio, não as duas"},
        {Action::Stations, {Names({"--quantas"}), Names({"--raio"})}, "use --quantas ou --raio, não as duas"},
        {Action::Session, {Names({"--estacoes"}), Names({"--perto"})}, "use --estacoes ou --perto, não as duas"},
        {Action::Session, {Names({"--quantas"}), Names({"--raio"})}, "use --quantas ou --raio, não as duas"},
        {Action::Rbmc,
         {Names({"--data"}), Names({"--dia", "--ano"}), Names({"--de", "--ate"})},
         "use só uma forma de data: --data, --dia com --ano, ou --de com --ate"},
        {Action::Sp3,
         {Names({"--data"}), Names({"--semana", "--dia-semana"}), Names({"--de", "--ate"})},
         "use só uma forma de data: --data, --semana com --dia-semana, ou --de com --ate"},
    };
    return conflicts;
}

// Matches the whole name, dashes and case included: "--data" is found, "data" and "--DATA" are
// not. The pointer leads into the static table, so the caller may keep it and must not free it; an
// unknown name gives nullptr.
const OptionRow *FindOption(const QString &name)
{
    // By reference, since the address of the row is returned: a copy would be gone after the loop.
    for (const OptionRow &option : GetOptions()) {
        if (name == QLatin1String(option.name))
            return &option;
    }
    return nullptr;
}

// The pointer lives as long as the one from FindOption. An empty name equals no row and gives
// nullptr, which is how GetHelpText comes to the program's own help when no topic is given.
const CommandRow *FindCommand(const QString &name)
{
    for (const CommandRow &command : GetCommands()) {
        if (name == QLatin1String(command.name))
            return &command;
    }
    return nullptr;
}

// Joins the groups without removing repeats, so an option should stand in only one group of a
// command. mapas gives six names: --tipos, then the five of DownloadOptions.
QStringList OptionsOf(const CommandRow &command)
{
    QStringList names;
    for (const OptionGroup &group : command.groups)
        names += group.options;
    return names;
}
