#include "serverconfig.h"

#include "modeldiscovery.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

namespace OrvaneServer {

namespace {

struct OptionSpec {
    const char* name;
    const char* variable;
};

constexpr OptionSpec ValueOptions[] = {
    {"--listen", "ORVANE_LISTEN"},
    {"--database", "ORVANE_DATABASE"},
    {"--llm-url", "ORVANE_LLM_URL"},
    {"--llm-model", "ORVANE_LLM_MODEL"},
    {"--llm-candidates", "ORVANE_LLM_CANDIDATES"},
    {"--llm-api-key-file", nullptr},
    {"--llm-idle-timeout", "ORVANE_LLM_IDLE_TIMEOUT"},
    {"--llm-temperature", "ORVANE_LLM_TEMPERATURE"},
    {"--llm-leading-reasoning", "ORVANE_LLM_LEADING_REASONING"},
    {"--max-input-chars", "ORVANE_MAX_INPUT_CHARS"},
    {"--max-history-entries", "ORVANE_MAX_HISTORY_ENTRIES"},
    {"--max-generations-per-device", "ORVANE_MAX_GENERATIONS_PER_DEVICE"},
    {"--max-connections", "ORVANE_MAX_CONNECTIONS"},
    {"--request-timeout", "ORVANE_REQUEST_TIMEOUT"},
    {"--keep-alive-timeout", "ORVANE_KEEP_ALIVE_TIMEOUT"},
    {"--trusted-proxy", "ORVANE_TRUSTED_PROXY"},
    {"--signin-lifetime", "ORVANE_SIGNIN_LIFETIME"},
    {"--tls-cert", "ORVANE_TLS_CERT"},
    {"--tls-key", "ORVANE_TLS_KEY"},
    {"--email", nullptr},
    {"--password-file", nullptr},
};

ConfigResult failure(const QString& message) {
    return {std::nullopt, message, 2};
}

bool parseListen(const QString& text, ServerConfig& config) {
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    if (!ok || port > 65535)
        return false;
    const QHostAddress address = host == QLatin1String("localhost")
                                     ? QHostAddress(QHostAddress::LocalHost)
                                     : QHostAddress(host);
    if (address.isNull())
        return false;
    config.listenAddress = address;
    config.listenPort = static_cast<quint16>(port);
    return true;
}

std::optional<int> positiveNumber(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value <= 0)
        return std::nullopt;
    return value;
}

} // namespace

bool opensReasoningInPrompt(const QString& modelName) {
    static const QRegularExpression pattern(QStringLiteral("(^|[^a-z0-9])(r1|qwq)([^a-z0-9]|$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(modelName).hasMatch();
}

QString defaultDatabaseUrl() {
    QString directory = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (directory.isEmpty())
        directory = QDir::homePath() + QLatin1String("/.local/share");
    return QLatin1String("sqlite:") + directory + QLatin1String("/orvane-service/orvane.sqlite");
}

QString usageText() {
    return QStringLiteral(
        "Usage: orvane-service [OPTIONS]\n"
        "       orvane-service user add --email E --password-file F [--database URL]\n"
        "       orvane-service user list [--database URL]\n"
        "       orvane-service device add --email E [--database URL]\n"
        "       orvane-service models     (what the model servers found here answer)\n"
        "\n"
        "The companion service of the Orvane writing assistant.\n"
        "\n"
        "Options (each falls back to the environment variable shown):\n"
        "  --listen HOST:PORT        address to listen on (ORVANE_LISTEN, default 127.0.0.1:8787)\n"
        "  --database URL            sqlite:PATH or postgresql://USER:PASSWORD@HOST:PORT/NAME\n"
        "                            (ORVANE_DATABASE, default sqlite: in the XDG data directory)\n"
        "  --llm-url URL|auto        base URL of an OpenAI-compatible API, e.g.\n"
        "                            http://127.0.0.1:11434/v1 (ORVANE_LLM_URL); default auto:\n"
        "                            the first model server found on this machine\n"
        "  --llm-candidates URLS     where auto looks, comma-separated (ORVANE_LLM_CANDIDATES,\n"
        "                            default the usual ports of Ollama, llama.cpp, LM Studio,\n"
        "                            vLLM and LocalAI on 127.0.0.1)\n"
        "  --llm-model NAME          model name sent to that API (ORVANE_LLM_MODEL); needed\n"
        "                            with a URL; with auto, a chat model is picked when no\n"
        "                            server found lists this one\n"
        "  --llm-api-key-file PATH   file holding the API key (ORVANE_LLM_API_KEY holds the key)\n"
        "  --llm-idle-timeout SECS   give up on a model that sends nothing for this long\n"
        "                            (ORVANE_LLM_IDLE_TIMEOUT, default 60)\n"
        "  --llm-temperature T|omit  send temperature T with every request instead of the\n"
        "                            prompt's, or none at all (ORVANE_LLM_TEMPERATURE)\n"
        "  --llm-leading-reasoning auto|yes|no\n"
        "                            answers may start with reasoning ended by a lone\n"
        "                            </think> (ORVANE_LLM_LEADING_REASONING, default auto:\n"
        "                            yes for R1 and QwQ models)\n"
        "  --max-input-chars N       limit of text plus history (prompts included) per\n"
        "                            generation (ORVANE_MAX_INPUT_CHARS, default 32000)\n"
        "  --max-history-entries N   history entries per generation\n"
        "                            (ORVANE_MAX_HISTORY_ENTRIES, default 50)\n"
        "  --max-generations-per-device N\n"
        "                            answers one device key may stream at once\n"
        "                            (ORVANE_MAX_GENERATIONS_PER_DEVICE, default 4)\n"
        "  --max-connections N       open connections at most; more are refused with 503\n"
        "                            (ORVANE_MAX_CONNECTIONS, default 2000, and never more\n"
        "                            than the descriptor limit allows)\n"
        "  --request-timeout SECS    a request's headers and body must arrive within this\n"
        "                            (ORVANE_REQUEST_TIMEOUT, default 30)\n"
        "  --keep-alive-timeout SECS idle connections are closed after this\n"
        "                            (ORVANE_KEEP_ALIVE_TIMEOUT, default 60)\n"
        "  --signin-lifetime SECS    a sign-in link works this long after Orvane first\n"
        "                            waits on it (ORVANE_SIGNIN_LIFETIME, default 900)\n"
        "  --trusted-proxy ADDR[,ADDR...]\n"
        "                            reverse proxies whose X-Forwarded-For names the client\n"
        "                            (ORVANE_TRUSTED_PROXY, default none)\n"
        "  --tls-cert PATH           PEM certificate; with --tls-key serves HTTPS "
        "(ORVANE_TLS_CERT)\n"
        "  --tls-key PATH            PEM private key (ORVANE_TLS_KEY)\n"
        "  --help                    show this text\n");
}

ConfigResult parseConfig(const QStringList& arguments, const QHash<QString, QString>& environment) {
    QHash<QString, QString> values;
    ServerConfig config;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return {std::nullopt, usageText(), 0};
        if (!argument.startsWith(QLatin1String("--"))) {
            config.command.append(argument);
            continue;
        }
        QString name = argument;
        QString value;
        bool inlineValue = false;
        if (const qsizetype equals = argument.indexOf(QLatin1Char('=')); equals > 0) {
            name = argument.left(equals);
            value = argument.mid(equals + 1);
            inlineValue = true;
        }
        const auto known =
            std::find_if(std::begin(ValueOptions), std::end(ValueOptions),
                         [&](const OptionSpec& spec) { return name == QLatin1String(spec.name); });
        if (known == std::end(ValueOptions))
            return failure(QStringLiteral("unknown option %1 (see --help)").arg(name));
        if (!inlineValue) {
            if (i + 1 >= arguments.size())
                return failure(QStringLiteral("option %1 needs a value").arg(name));
            value = arguments.at(++i);
        }
        values.insert(name, value);
    }
    for (const OptionSpec& spec : ValueOptions) {
        const QString name = QLatin1String(spec.name);
        if (!values.contains(name) && spec.variable &&
            environment.contains(QLatin1String(spec.variable)))
            values.insert(name, environment.value(QLatin1String(spec.variable)));
    }

    if (values.contains(QStringLiteral("--listen")) &&
        !parseListen(values.value(QStringLiteral("--listen")), config))
        return failure(QStringLiteral("--listen expects HOST:PORT, got \"%1\"")
                           .arg(values.value(QStringLiteral("--listen"))));

    config.databaseUrl = values.value(QStringLiteral("--database"), defaultDatabaseUrl());
    if (!config.databaseUrl.startsWith(QLatin1String("sqlite:")) &&
        !config.databaseUrl.startsWith(QLatin1String("postgresql://")) &&
        !config.databaseUrl.startsWith(QLatin1String("postgres://")))
        return failure(
            QStringLiteral("--database expects sqlite:PATH or postgresql://..., got \"%1\"")
                .arg(config.databaseUrl));

    config.llmUrl = values.value(QStringLiteral("--llm-url"));
    if (config.llmUrl == QLatin1String("auto"))
        config.llmUrl.clear();
    if (!config.llmUrl.isEmpty()) {
        const QUrl url(config.llmUrl, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty() ||
            (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
            return failure(
                QStringLiteral("--llm-url expects an http:// or https:// URL, got \"%1\"")
                    .arg(config.llmUrl));
    }
    config.llmModel = values.value(QStringLiteral("--llm-model"));
    if (!config.llmUrl.isEmpty() && config.llmModel.isEmpty())
        return failure(QStringLiteral("--llm-url needs --llm-model (or ORVANE_LLM_MODEL)"));
    config.llmCandidates = ModelDiscovery::defaultCandidates();
    if (values.contains(QStringLiteral("--llm-candidates"))) {
        QString error;
        const auto candidates = ModelDiscovery::parseCandidates(
            values.value(QStringLiteral("--llm-candidates")), &error);
        if (!candidates)
            return failure(error);
        config.llmCandidates = *candidates;
    }
    // Never ask ourselves.
    config.llmCandidates.removeIf([&](const QUrl& url) { return url.port() == config.listenPort; });

    if (values.contains(QStringLiteral("--llm-api-key-file"))) {
        QFile file(values.value(QStringLiteral("--llm-api-key-file")));
        if (!file.open(QIODevice::ReadOnly))
            return failure(QStringLiteral("cannot read the API key file %1: %2")
                               .arg(file.fileName(), file.errorString()));
        config.llmApiKey = QString::fromUtf8(file.readAll()).trimmed();
    } else {
        config.llmApiKey = environment.value(QStringLiteral("ORVANE_LLM_API_KEY")).trimmed();
    }

    const std::pair<const char*, int*> numbers[] = {
        {"--max-input-chars", &config.maxInputChars},
        {"--llm-idle-timeout", &config.llmIdleTimeoutSeconds},
        {"--max-history-entries", &config.maxHistoryEntries},
        {"--max-generations-per-device", &config.maxGenerationsPerDevice},
        {"--max-connections", &config.maxConnections},
        {"--request-timeout", &config.requestTimeoutSeconds},
        {"--keep-alive-timeout", &config.keepAliveTimeoutSeconds},
        {"--signin-lifetime", &config.signInLifetimeSeconds},
    };
    for (const auto& [name, target] : numbers) {
        const QString key = QLatin1String(name);
        if (!values.contains(key))
            continue;
        const std::optional<int> number = positiveNumber(values.value(key));
        if (!number)
            return failure(QStringLiteral("%1 expects a positive number, got \"%2\"")
                               .arg(key, values.value(key)));
        *target = *number;
    }

    if (values.contains(QStringLiteral("--llm-temperature"))) {
        const QString text = values.value(QStringLiteral("--llm-temperature"));
        bool ok = false;
        const double temperature = text.toDouble(&ok);
        if (text == QLatin1String("omit"))
            config.llmOmitTemperature = true;
        else if (ok && temperature >= 0 && temperature <= 2)
            config.llmTemperature = temperature;
        else
            return failure(
                QStringLiteral("--llm-temperature expects a number from 0 to 2 or \"omit\", got "
                               "\"%1\"")
                    .arg(text));
    }
    for (const QString& text : values.value(QStringLiteral("--trusted-proxy"))
                                   .split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QHostAddress proxy(text.trimmed());
        if (proxy.isNull())
            return failure(QStringLiteral("--trusted-proxy expects IP addresses, got \"%1\"")
                               .arg(text.trimmed()));
        config.trustedProxies.append(proxy);
    }
    const QString reasoning =
        values.value(QStringLiteral("--llm-leading-reasoning"), QStringLiteral("auto"));
    if (reasoning == QLatin1String("auto"))
        config.llmLeadingReasoning = opensReasoningInPrompt(config.llmModel);
    else if (reasoning == QLatin1String("yes") || reasoning == QLatin1String("no"))
        config.llmLeadingReasoning = reasoning == QLatin1String("yes");
    else
        return failure(QStringLiteral("--llm-leading-reasoning expects auto, yes or no, got \"%1\"")
                           .arg(reasoning));

    config.tlsCertificatePath = values.value(QStringLiteral("--tls-cert"));
    config.tlsKeyPath = values.value(QStringLiteral("--tls-key"));
    if (config.tlsCertificatePath.isEmpty() != config.tlsKeyPath.isEmpty())
        return failure(QStringLiteral("--tls-cert and --tls-key go together"));

    config.email = values.value(QStringLiteral("--email"));
    config.passwordFile = values.value(QStringLiteral("--password-file"));
    return {config, {}, 0};
}

} // namespace OrvaneServer
