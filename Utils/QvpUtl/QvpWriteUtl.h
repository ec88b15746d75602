#pragma once
// The writers of what the client reports to the host: the client information with its
// capability, credential and time-zone blocks, and the client printer data. They only write into
// the request; the caller sends it.

#include "Utils/QvpUtl/ClientConnectInfo.h"
#include "Utils/QvpUtl/ClientPrintingEnvironment.h"

class CS_OutRequest;
class RSAPublicKey;

// The layout of schema 1 to 8; the host key may be null for schema 1 only. A schema out of range
// throws CS_Exception 11129 after the schema number (from schema 2 on) was written; a missing key
// for schema 2 to 8 throws 3014.
void WriteClientInformation(CS_OutRequest& request, tagSC_ClientConnectInfo const* info,
                            SC_ClientConnectInfoSchema schema, RSAPublicKey* hostKey);
// Form 1 (17 ints) or 2 (19 ints); any other form throws 11129.
void WriteClientCapabilities(CS_OutRequest& request, tagClientCapabilities const* capabilities,
                             ClientCapabilitiesSchema form);
// From schema 2 on with the client token enciphered by the host key (raw RSA, c = m^e mod N,
// big-endian without leading zeros).
void WriteClientCredentials(CS_OutRequest& request, tagSC_ClientConnectInfo const* info,
                            SC_ClientConnectInfoSchema schema, RSAPublicKey* hostKey);
// Form 1, or 2 with the key name in front; any other form throws 11129.
void WriteClientTimezoneInformation(CS_OutRequest& request, _CLIENT_TZI const* timeZone,
                                    TIME_ZONE_INFORMATION_SCHEMA form);
// The same bytes for both schemas. Catches its own failures: they are recorded and responded to,
// and what was written up to the failure stays in the request.
void WriteClientPrinterData(CS_OutRequest& request, ClientPrintingEnvironment const* environment,
                            ClientPrintingEnvironmentSchema schema);
