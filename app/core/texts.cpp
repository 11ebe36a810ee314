/*
 * Keeps the interface texts in a constant table, one row per text and one column per language (0
 * Polish, 1 English, 2 Norwegian), and hands them out in two forms. Txt returns the UTF-8 cell
 * itself for the language in the global LangIndex, while LangTextBytes copies the cell of a
 * language passed in and re-encodes it: LangTextCharset names the target encoding and
 * ConvertExactly does the work. A text's number is its position in the table, so a row put in or
 * taken out shifts the numbers of those after it. Unknown rows and languages give an empty text.
 */
#include "app/core/texts.h"

#include <iconv.h>

#include <cerrno>
#include <exception>

#include "app/core/globals.h"
#include "platform/text/encoding.h"

namespace wk {

// Rows without a text are empty. Blanks at either end are part of a text:
// callers join cells with numbers and other cells.
const char* const LangTexts[kLangRows][3] = {
    {"Wyrla Kamera", "Wyrl Camera", "Wyrt Kamera"},  // 0
    {"Opcje", "Conf", "Konf"},                       // 1
    // 2
    {"Konfiguracja, informacja, pomoc", "Configuration, information, help",
     "Konfigurasjon, informasjon, hjelp"},
    {"Tryb: jedna kamera", "Mode: 1 camera", "Modus: 1 kamera"},                              // 3
    {"Tryb: cztery kamery", "Mode: 4 cameras", "Modus: 4 kameraer"},                          // 4
    {"Tryb: dziewięć kamer", "Mode: 9 cameras", "Modus: 9 kameraer"},                         // 5
    {"Tryb: szesnaście kamer", "Mode: 16 cameras", "Modus: 16 kameraer"},                     // 6
    {"Minimalizowanie programu", "Minimize", "Minimere"},                                     // 7
    {"Zamknięcie programu", "Close", "Avslutt"},                                              // 8
    {"", "", ""},                                                                             // 9
    {"", "", ""},                                                                             // 10
    {"Wyrla Kamera - Informacja", "Wyrl Camera - Information", "Wyrt Kamera - Informasjon"},  // 11
    // 12
    {"Wyrla Kamera jest już uruchomiona.", "Wyrl Camera is already run.",
     "Wyrt Kamera er allerede aktivert"},
    {"Zamknij", "Close", "Lukk"},    // 13
    {"Anuluj", "Cancel", "Avbryt"},  // 14
    // 15
    {"Błąd krytyczny konfiguracyjnych rejestrów Windows !!!",
     "Critical error of register of Windows !!!", "Kritisk feil i Windows register !!!"},
    {"", "", ""},                                                                            // 16
    {"Zła nazwa lub hasło!", "Bad user name or password", "Feil brukernavn eller passord"},  // 17
    {"Nazwa użytkownika", "User name", "Brukernavn"},                                        // 18
    {"Hasło", "Password", "Passord"},                                                        // 19
    {"Zmiana hasła", "Password", "Endre passord"},                                           // 20
    {"Wejdź", "Entry", "Enter"},                                                             // 21
    {"Niepoprawne stare hasło.", "Invalid old password", "Feil gammel passord"},             // 22
    {"Max ", "Max ", "Maks "},                                                               // 23
    {" znaków w haśle", " characters in password", " tegn i passord"},                       // 24
    {"Nowe hasła są różne.", "New passwords are different", "Nye passord er forskjellige"},  // 25
    // 26
    {"Błąd zapamiętania hasła!!!", "Error of saving of password", "Feil i lagring av passord"},
    {"Prosze czekać.", "Please wait", "Vent"},                                             // 27
    {"", "", ""},                                                                          // 28
    {"Niepoprawny znak w haśle", "Invalid character in password", "Feil tegn i passord"},  // 29
    {"Stare hasło", "Old password", "Gammelt passord"},                                    // 30
    {"Nowe hasło", "New password", "Nytt passord"},                                        // 31
    {"Akceptuj", "OK", "OK"},                                                              // 32
    {"Wersja", "Version", "Versjon"},                                                      // 33
    // 34
    {"Błąd konfiguracji kamery.", "Error of configuration of camera", "Kamera konfigurasjonsfeil"},
    {"Błąd tworzenia filtrów.", "Eror of creating of filter", "Opprettelsesfeil av filtre"},  // 35
    // 36
    {"Nie może być ta sama kamera w dwóch miejscach.", "The same camera can not be used two times",
     "Ett kamera kan ikke brukes/konfigureres to ganger"},
    {" Brak", " None", " Ikke i bruk"},                                   // 37
    {" Trwa inicjalizowanie", " Initialising", "Initialisering"},         // 38
    {" Aktywna", " Active", " Aktivert"},                                 // 39
    {"Konfiguracja ogólna", "Configuration", "Oppsett"},                  // 40
    {"Konfiguracja kamery", "Configuration of camera", "Kameraoppsett"},  // 41
    // 42
    {"Prosze czekać. Trwa aktualizowanie ustawień.", "Please wait. Updating", "Vent. Oppdatering"},
    // 43
    {"Prosze czekać. Trwa aktualizowanie ustawień kamery.", "Please wait. Updating of camera",
     "Vent. Oppdatering av kameraoppsett"},
    {"Opublikowano", "Published", "Publisert"},                            // 44
    {"Błąd publikow.", "Err of publish", "Publiseringsfeil"},              // 45
    {"Konfiguracja ogólna", "Configuration", "Konfigurasjon"},             // 46
    {"Informacje", "Information", "Informasjon"},                          // 47
    {"", "", ""},                                                          // 48
    {"Kamera", "Camera", "Kamera"},                                        // 49
    {"Wykrywanie ruchu", "Detection of motion", "Bevegelsesdetektering"},  // 50
    {"Powiadamianie", "Notification", "Alarm"},                            // 51
    {"WWW", "WWW", "WWW"},                                                 // 52
    {"WAP", "WAP", "WAP"},                                                 // 53
    {"Serwer FTP", "FTP Server", "FTP-server"},                            // 54
    {"Serwer SMTP", "SMTP Server", "SMTP-server"},                         // 55
    // 56
    {"Rodzaj połączenia z Internetem", "Connection mode to Internet", "Internettforbindelse"},
    {"Brak", "None", "Ingen"},                            // 57
    {"Stałe (LAN)", "Permanently (LAN)", "Fast (LAN)"},   // 58
    {"Modemowe", "Modem", "Modem"},                       // 59
    {"Modemowe awaryjne", "Modem alarm", "Modem alarm"},  // 60
    // 61
    {"Nazwa połączenia modemowego", "Name of dial-up connection", "Navn til modemforbindelse"},
    {"WYRLA KAMERA", "WYRL CAMERA", "WYRT KAMERA"},  // 62
    // 63: the information page's subtitle, a line of our own
    {"Program do monitoringu wizyjnego", "Video surveillance program",
     "Program for videoovervåking"},
    {"WWW:", "WWW:", "WWW:"},                                                          // 64
    {"e-mail:", "e-mail:", "e-post:"},                                                 // 65
    {"", "", ""},                                                                      // 66
    {"", "", ""},                                                                      // 67
    {"Aktywna", "Active", "Aktivert"},                                                 // 68
    {"Parametry kamery", "Parameters of camera", "Kamera parametre"},                  // 69
    {"Format", "Format", "Format"},                                                    // 70
    {"Film", "Film", "Videoopptak"},                                                   // 71
    {"Zapis", "Recording", "Opptak"},                                                  // 72
    {"Ciągły", "Continous", "Kontinuerlig"},                                           // 73
    {"Wyzwalany", "Triggered by", "Utløst"},                                           // 74
    {"Fps", "Fps", "Bps"},                                                             // 75
    {"Kompresja", "Compression", "Kompresjon"},                                        // 76
    {"Bez kompresji", "None", "Ingen"},                                                // 77
    {"Z kompresją", "Compression", "Kompresjon"},                                      // 78
    {"Kodek", "Codec", "Kodek"},                                                       // 79
    {"Konfiguracja urządzenia TV", "TV Device configuration", "Oppsett av TV-enhet"},  // 80
    {"Wejście video", "Video input", "Video-inngang"},                                 // 81
    {"Kanał TV", "TV channel", "TV-kanal"},                                            // 82
    {"Poziom czułości", "Level of sensitivity", "Følsomhetsnivå"},                     // 83
    // 84
    {"0 - Wykrywanie ruchu wyłączone", "0 - Detection switched off", "0 - ingen detektering"},
    {"1 - Mały", "Low", "Lav"},                                                             // 85
    {"4 - Średni", "Middle", "Middels"},                                                    // 86
    {"7 - Duży", "High", "Høy"},                                                            // 87
    {"Powiadamianie e-mail", "Notification by e-mail", "E-post alarm"},                     // 88
    {"Zezwolenie", "Enabled", "Aktivert"},                                                  // 89
    {"Adres e-mail:", "E-mail address", "E-post adresse:"},                                 // 90
    {"Powiadamianie na telefon komórkowy", "Cellphone notification", "Mobiltlf. alarm"},    // 91
    {"Numer telefonu", "Mobile number", "Mobiltlf. nr."},                                   // 92
    {"Powiadamianie MMS", "Notification by MMS", "MMS alarm"},                              // 93
    {"Powiadamianie FTP", "Notification by FTP", "FTP alarm"},                              // 94
    {"", "", ""},                                                                           // 95
    {"Powiadamianie dźwiękiem", "Beep notification", "Speaker alarm"},                      // 96
    {"Powiadamianie głosowe", "Voice notification", "Høyttaler alarm"},                     // 97
    {"Sterownik kamery", "Camera driver", "Kameradriver"},                                  // 98
    {"Liczba klatek na sekunde", "Frames per second", "Antall bilder per sekund"},          // 99
    {"Co ile sekund klatka", "Seconds between frames", "Antall sekund mellom bildene"},     // 100
    {"Wielkość obrazu w pikslach", "Size of image in pixels", "Bildestørrelse i piksler"},  // 101
    {"Obsługa standardów", "Standard", "Standarder"},                                       // 102
    // 103
    {"WAP 1.0  (obraz czarno-biały)", "WAP 1.0 (image black/white)", "WAP 1.0 (svart-hvitt bilde)"},
    {"obraz czarno-biały", "image black/white", "svart-hvitt bilde"},                    // 104
    {"obraz kolorowy (gif)", "image coloured (gif)", "fargebilde (gif)"},                // 105
    {"obraz kolorowy (jpg)", "image coloured (jpg)", "fargebilde (jpg)"},                // 106
    {"Serwer FTP", "FTP server", "FTP-server"},                                          // 107
    {"Nazwa serwera", "Host name", "Servernavn/IP-adresse"},                             // 108
    {"Nazwa użytkownika", "User name", "Brukernavn"},                                    // 109
    {"Port", "Port", "Port"},                                                            // 110
    {"Katalog WWW", "Directory", "Underkatalog"},                                        // 111
    {"Serwer SMTP", "SMTP server", "SMTP-server"},                                       // 112
    {"Serwer wymaga uwierzytelniania", "Server needs authentication", "Pålogging"},      // 113
    {"", "", ""},                                                                        // 114
    {"", "", ""},                                                                        // 115
    {"", "", ""},                                                                        // 116
    {"", "", ""},                                                                        // 117
    {"", "", ""},                                                                        // 118
    {"DodadOdizar", "WyrlCamera", "WyrtKamera"},                                         // 119
    {"", "", ""},                                                                        // 120
    {"Filmy kamer|*.avi", "Camera films|*.avi", "Kameraopptak|*.avi"},                   // 121
    {" Kamera ", " Camera ", " Kamera"},                                                 // 122
    {"Kamera na żywo", "Camera online", "Sanntidskamera"},                               // 123
    {"Kamera z archiwum...", "Camera from archive", "Arkivopptak"},                      // 124
    {"Start", "Start", "Start"},                                                         // 125
    {"Pauza", "Pause", "Pause"},                                                         // 126
    {"Stop", "Stop", "Stopp"},                                                           // 127
    {"Konfiguracja kamery...", "Configuration of camera...", "Kamerakonfigurasjon..."},  // 128
    // 129
    {"Nie można przeglądać filmu aktualnie tworzonego.",
     "This film is recording now. Such a film can not be viewed",
     "Aktuell klameraopptak kan ikke spilles av"},
    // 130
    {"Błąd Fifo - brak pamięci", "Fifo error - not enough memorry",
     "Fifo feil - ikke nok ressursminne"},
    {"Błąd Fifo", "Fifo error", "Fifo feil"},                                                 // 131
    {" Brak miejsca na dysku !", " No enougth of free disk", "Diskplass mangel!"},            // 132
    {" Błąd kompresji/zapisu", " Compression/save error", "Feil i kompresjon eller opptak"},  // 133
    // 134
    {"   Wykryto ruch - kamera ", "   Motion detected - camera ",
     "   Detektert bevegelse - kamera"},
    // 135
    {"Prosze czekać. Trwa inicjalizowanie kamer.", "Please wait. Initialising of cameras",
     "Vent. Kamerainitialisering."},
    {"Zastosuj", "Apply", "Oppdater"},                  // 136
    {"Nazwa kamery -", "Camera name -", "Kameranavn"},  // 137
    // 138
    {"Status Internetu: podłączony", "State of Internet: Connected", "Internettstatus: Tilkoblet"},
    {"Bramka SMS", "SMS Gateway", "SMS Gateway"},                     // 139
    {"Operator", "Operator", "Operator/Leverandør"},                  // 140
    {"Twój tekst (max. ", "Your text (max. ", "Alarmtekst (maks. "},  // 141
    {" znaków)", " characters)", " tegn)"},                           // 142
    {"Nazwa konta WWW", "Name of WWW site", "WWW-servernavn"},        // 143
    {"Tryb pracy", "Mode", "Modus"},                                  // 144
    {"Serwer WWW", "WWW server", "Server WWW"},                       // 145
    // 146
    {"Połączenie bezpośrednie", "Peer to peer (recommended)", "Direkte tilkobling (anbefalt)"},
    {"Konfiguracja P2P", "P2P configuration", "P2P konfigurasjon"},             // 147
    {"Lokalny port TCP", "Local TCP port", "Lokal TCP-port"},                   // 148
    {"Zewnętrzy adres IP", "Remote IP address", "Klient IP-adresse"},           // 149
    {"Zewnętrzy port TCP", "Remote TCP port", "Klient TCP-port"},               // 150
    {"Forwardowanie", "Forwarding", "Videresending"},                           // 151
    {"", "", ""},                                                               // 152
    {"Nowe hasło", "New password", "Gjenta passord"},                           // 153
    {"Serwer FTP (AVI)", "FTP Server (AVI)", "FTP-server (AVI)"},               // 154
    {"Katalog filmów AVI", "AVI films folder", "Lagringsmappe for AVI-filer"},  // 155
    {"", "", ""},                                                               // 156
    {"", "", ""},                                                               // 157
    {"Max fps", "Max fps", "Maks. bps"},                                        // 158
    {"Twój adres IP", "Your IP adress", "Din IP-adresse"},                      // 159
    {"", "", ""},                                                               // 160
    // 161
    {"Parametry (modemowe awaryjne)", "Parameters (modem alarm)", "Parametre (modem alarm)"},
    {"Opóżnienie", "Delay", "Forsinkelse"},  // 162
    {" Brak", " None", " Ingen"},            // 163
    {"", "", ""},                            // 164
    {"", "", ""},                            // 165
    {"", "", ""},                            // 166
    // 167
    {"Wyrla Kamera - automatyczne pobieranie nowej wersji", "Wyrl Camera - auto upgrade",
     "Wyrt Kamera - automatisk nedlasting av ny programvareversjon"},
    {"Masz zainstalowaną wersję: ", "You have installed version: ", "Installert versjon: "},  // 168
    // 169
    {"Aktualną, najnowszą wersją,\n\rktórą możesz pobrać z serwera Wyrlej Kamery jest: ",
     "\n\rUp to date, latest version, which you can download: ",
     "\n\rDen siste tilgjengelige versjonen: "},
    // 170
    {"Czy chcesz ją teraz pobrać i zainstalować?", "Do you want download and install, now?",
     "Vil du laste den ned og installere?"},
    {"Tak", "Yes", "Ja"},  // 171
    {"Nie", "No", "Nei"},  // 172
    // 173
    {"Czy chcesz przerwać pobieranie?", "Do you want to terminate downloading?",
     "Vil du avbryte nedlastingen?"},
    // 174
    {"Proszę czekać. Trwa pobieranie nowej wersji programu.", "Please wait. Downloading.",
     "Laster ned ny programvareversjon, vennligst vent..."},
    {"Pobieranie zakończone.", "Download finished", "Nedlastingen fullført"},  // 175
    {"Przerwij", "Terminate", "Avbryt"},                                       // 176
    // 177
    {"Po zakończeniu instalacji, zamknij i ponownie uruchom program.",
     "After installation, close and run the programme again.",
     "Etter installasjonen, vennligst start programmet på nytt."},
    {"Pobieranie przerwane !", "Download is terminated !", "Nedlastningen avbrytet !"},  // 178
    {"Błąd pobierania !", "Download error !", "Feil ved nedlastingen !"},                // 179
    {"", "", ""},                                                                        // 180
    {"Aktualizacja programu", "Upgrade", "Oppgradering av programvaren"},                // 181
    // 182
    {"Automatyczna - przy uruchomieniu", "Auto - during start of the programme",
     "Automatisk - under oppstart"},
    {"", "", ""},                                                             // 183
    {"Sprawdź nową wersję", "Check new version", "Sjekk for nyere versjon"},  // 184
    {"Trwa sprawdzanie...", "Checking...", "Checking..."},                    // 185
    // 186
    {"Nie ma nowej wersji do pobrania.", "No new version for download.",
     "Ingen nyere versjon for nedlasting"},
    {"", "", ""},  // 187
    // 188
    {"AutoStart po uruchomieniu Windows", "AutoStart after restart of Windows",
     "AutoStart etter omstart av Windows"},
    // 189
    {"Błąd kompresji. Zły format lub brak kodek-a MPEG-4.",
     "Compression error. Invalid format or instalation of codek MPEG-4.",
     "Kompresjonsfeil. Feil format eller kodek MPEG-4 ikke installert."},
    {"bity", "bits", "bits"},  // 190
    // 191
    {"Windows nie ma zainstalowanego DirectX!", "Windows doesn't have DirectX instaled!",
     "DirectX er ikke installert!"},
    // 192
    {"Windows ma zainstalowanego DirectX w wersji: ", "Windows have DirectX instaled: ",
     "Installert DirectX versjon: "},
    // 193
    {". Aby używać Wyrlej Kamery musisz mieć wersje co najmniej 9.0.",
     ". For using of Wyrl Camera you need version 9.0 or later.",
     ". For å kunne bruke Wyrt Kamera DirectX v9.0 må vare installert."},
    // 194
    {"Niepoprawne dane! Tylko cyfry są akceptowane!", "Invalid entry!  Only numbers are accepted!",
     "Invalid entry!  Only numbers are accepted!"},
    {"Rozmiar", "Dimension", "Oppløsning"},                // 195
    {"piksli", "pixels", "piksler"},                       // 196
    {"Jakość", "Quality", "Bildekvalitet"},                // 197
    {" Klatka co :", "", " Oppdateringsrate :"},           // 198
    {"sek.", "sec. between frame", "sek."},                // 199
    {"kamera", "camera", "kamera"},                        // 200
    {"Wstecz", "Back", "Tilbake"},                         // 201
    {"Wybór kamery", "Change of camera", "Kameravalget"},  // 202
    {"Konfiguracja", "Configuration", "Konfigurasjon"},    // 203
    {"Format", "Format", "Format"},                        // 204
    {"Odswieżanie", "Refresh", "Oppdateringsrate"},        // 205
    {"Zatwierdz", "Accept", "OK"},                         // 206
    {"Tryb", "Mode", "Mode"},                              // 207
    {"", "", ""},                                          // 208
    // 209
    {"Proszę czekać. Trwa kończenie aktywnych zadań kamer.",
     "Please wait. Active tasks of cameras are ending.", "Vent. Kameraaktiviteter avsluttes."},
    // 210
    {"Proszę czekać. Trwa logowanie", "Please wait. Login goes on.", "Vent. Innlogging pågår"},
    // 211
    {"Proszę czekać. Trwa inicjalizowanie połączeń sieciowych.",
     "Please wait. Initialization network connections goes on.",
     "Vent. Nettverkstilkoblinger sjekkes."},
    {"", "", ""},                                                                     // 212
    {"_WykrytoRuch-kamera", "_MotionDetected-camera", "_DetektertBevegelse-kamera"},  // 213
    {"", "", ""},                                                                     // 214
    {"", "", ""},                                                                     // 215
    {"", "", ""},                                                                     // 216
    {"", "", ""},                                                                     // 217
    {"", "", ""},                                                                     // 218
    // 219
    {"Błąd konfigurowania urządzenia TV.", "Error of configuration of TV device.",
     "Konfigurasjonsfeil av TV-enhet."},
    // 220
    {"Wybór \"Wejścia video\" dla tego urządzenia TV nie jest możliwy.",
     "Selected configuration of \"Video input\" is impossible for this TV device.",
     "Valgt \"Video-inngang\" for denne TV-enhet er ikke mulig."},
    {"", "", ""},  // 221
    {"", "", ""},  // 222
    // 223
    {"Uwaga: \"Konfiguracja urządzenia TV\" ma zastosowanie tylko gdy wybrano urządzenie TV jako "
     "\"Sterownik kamery\".",
     "Remark: Use \"TV Device Configuration\" only if TV device are checked off in \"Camera "
     "driver\".",
     "Obs! Konfigurasjon av TV-enheten er kun mulig når driver til TV-enheten er valgt under "
     "\"Kameradriver\""},
    {"Typ sygnału", "Signal", "Signaltype"},                                  // 224
    {"", "", ""},                                                             // 225
    {"Composite", "Composite", "Kompositt"},                                  // 226
    {"SVideo", "SVideo", "S-video"},                                          // 227
    {"Antena", "Antenna", "TV-antenne"},                                      // 228
    {"Kabel", "Cable", "Kabel-TV"},                                           // 229
    {"", "", ""},                                                             // 230
    {"", "", ""},                                                             // 231
    {"", "", ""},                                                             // 232
    {"Strona WWW bramki SMS", "WWW site of SMS gateway", "WWW SMS Gateway"},  // 233
    {"", "", ""},                                                             // 234
    {"", "", ""},                                                             // 235
    {"", "", ""},                                                             // 236
    {"", "", ""},                                                             // 237
    {"", "", ""},                                                             // 238
    {"", "", ""},                                                             // 239
    {"", "", ""},                                                             // 240
    {"", "", ""},                                                             // 241
    {"", "", ""},                                                             // 242
    {"", "", ""},                                                             // 243
    {"", "", ""},                                                             // 244
    {"", "", ""},                                                             // 245
    {"", "", ""},                                                             // 246
    {"", "", ""},                                                             // 247
    {"", "", ""},                                                             // 248
    {"", "", ""},                                                             // 249
    {"", "", ""},                                                             // 250
    {"", "", ""},                                                             // 251
    {"", "", ""},                                                             // 252
    {"", "", ""},                                                             // 253
    {"", "", ""},                                                             // 254
    {"", "", ""},                                                             // 255
    {"", "", ""},                                                             // 256
    {"", "", ""},                                                             // 257
    {"", "", ""},                                                             // 258
    {"", "", ""},                                                             // 259
    {"", "", ""},                                                             // 260
    {"Typ", "Type", "Alarmtype"},                                             // 261
    {"SMS", "SMS", "SMS"},                                                    // 262
    {"SMS flash", "SMS flash", "SMS flash"},                                  // 263
    {"VMC", "VMC", "VMC"},                                                    // 264
    {"", "", ""},                                                             // 265
    {"", "", ""},                                                             // 266
    {"", "", ""},                                                             // 267
    {"", "", ""},                                                             // 268
    {"", "", ""},                                                             // 269
};

// The result points to a constant literal, so it stays valid until the program ends and the caller
// neither frees nor writes it. LangIndex is read anew at each call: a pointer fetched before a
// change of language keeps showing the old one, so labels already filled must be fetched again.
// The bytes are UTF-8 whatever LangTextCharset says; text bound for another encoding has to come
// from LangTextBytes.
const char* Txt(int row) {
    // The tests stand before the indexing because a number outside the table would read foreign
    // memory; LangIndex is tested as well, since it is a global and not under this function's
    // control. A refused number looks the same as an unused row: Txt(-1) and Txt(9) both give "",
    // so the caller cannot tell a wrong row from one without a text.
    if (row < 0 || row >= kLangRows || LangIndex < 0 || LangIndex > 2) return "";
    // With LangIndex 1, Txt(23) is "Max " and Txt(24) is " characters in password"; around the
    // number 8 they join to "Max 8 characters in password" with no blank added. With LangIndex 0
    // the same calls give "Max " and " znaków w haśle".
    return LangTexts[row][LangIndex];
}

// Names the encoding by language first and, for language 0 alone, by row. The row is not checked
// here: a number other than the two special ones gets the general Polish encoding, and the range
// check is left to LangTextBytes. The names go to the converter as they stand, so a new one must
// be spelled as iconv knows it. Code that writes the bytes of LangTextBytes somewhere can ask
// here, with the same row and language, which charset they are in.
const char* LangTextCharset(int row, int lang) {
    switch (lang) {
        // The two Polish encodings agree on ł and ę but not on ą, ś and ź: ś is 0x9C in
        // WINDOWS-1250 and 0xB6 in ISO-8859-2, ą is 0xB9 and 0xB1. Row 194 holds an ą and row 197
        // an ś, so in the general encoding they would come out wrong on an ISO-8859-2 page. The
        // rows are picked by number: if the table is renumbered, 194 and 197 must change here too.
        case 0:
            // These two go into the ISO-8859-2 page templates.
            return (row == 194 || row == 197) ? "ISO-8859-2" : "WINDOWS-1250";
        case 1:
            // ASCII is enough because the English column uses no other characters, and it is also
            // the strictest choice: a typographic quote or an accented letter put into an English
            // cell would make ConvertExactly fail and LangTextBytes return an empty text for that
            // row, while Txt would still show it.
            return "ASCII";
        case 2:
            // The letters ø and å take one byte each here, 0xF8 and 0xE5, against two in UTF-8.
            // Row 87, "Høy", is the four bytes 48 C3 B8 79 in the table and the three bytes 48 F8
            // 79 after conversion, so lengths measured on Txt do not hold for LangTextBytes.
            return "WINDOWS-1252";
        default:
            // No encoding belongs to other language numbers. LangTextBytes turns them away before
            // it asks, so this answer reaches only callers that ask for the charset directly.
            return "";
    }
}

namespace {

// Whole input or nothing: a character the target lacks fails the call.
bool ConvertExactly(const Iconv& cv, std::string_view in, std::string& out) {
    // What out held before is dropped. During the loop it grows piece by piece, so after a false
    // result it may hold the beginning of the text; the caller has to throw it away, as
    // LangTextBytes does by returning an empty string instead of out.
    out.clear();
    // The iconv parameter is not const although the input bytes are not written, hence the cast.
    // Only this local pointer moves forward; the view stays as it was.
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    // The size sets how much is converted in one round, not how long a text may be. The encodings
    // named by LangTextCharset use one byte per character, so up to 512 characters pass in a
    // single round; 600 take two, with 512 bytes and then 88.
    char buf[512];
    // A round either ends the function or uses up input: iconv reads on until the input is
    // finished, the buffer is full or a character cannot be converted, and the last case returns
    // false below. So srcLeft falls to 0 and the loop ends. An empty cell, such as row 9, skips
    // the loop and counts as converted, with out empty.
    while (srcLeft > 0) {
        // Both output variables must be set again in each round, because iconv leaves dst behind
        // the last byte written and dstLeft at the room that remains. Carried over from a full
        // buffer, they would leave no room, and iconv would answer E2BIG again without reading
        // anything, so the loop would not end.
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        // One call moves all four variables: src and srcLeft over the input used, dst and dstLeft
        // over the output written. When the buffer fills up, src stands at the first character not
        // yet converted, so the next call goes on exactly there and no two-byte letter is cut. The
        // result is the number of characters converted in a way that cannot be undone, or
        // (size_t)-1 for an error. The target encodings carry no shift state, so no closing call
        // with a null input is needed.
        const size_t rc = iconv(cv.get(), &src, &srcLeft, &dst, &dstLeft);
        // The piece is taken over before rc is looked at, since a call that stops with E2BIG has
        // still filled the buffer with good bytes, and src has already moved past their source.
        // Appending only after a success would lose them.
        out.append(buf, static_cast<size_t>(dst - buf));
        if (rc == static_cast<size_t>(-1)) {
            // E2BIG only says that the buffer is full, so the loop goes round again. Other errors
            // end the conversion: EILSEQ for bytes that are not valid UTF-8 and, in glibc, for a
            // character the target lacks, and EINVAL for a letter cut off at the end of the input.
            // An iconv that writes a substitute for a missing character reports no error but
            // counts it in rc, so the branch below has to catch that case.
            if (errno != E2BIG) return false;
        } else if (rc != 0) {
            return false;  // replaced by a look-alike: not the same text
        }
    }
    return true;
}

}  // namespace

// The language comes as a parameter and LangIndex is not read, so a text can be had in a language
// other than the current one. An empty result has several causes: a row or language out of range,
// a cell without text, an encoding that cannot be opened, or a character it lacks. A caller that
// must tell them apart can look at the cell in LangTexts.
std::string LangTextBytes(int row, int lang) {
    // Checked before the table is read and LangTextCharset is asked: that function lets any row
    // pass, so this line alone keeps LangTexts[row][lang] within the array.
    if (row < 0 || row >= kLangRows || lang < 0 || lang > 2) return {};
    // The block covers the string work as well as the converter: running out of memory throws
    // std::bad_alloc, which is also a std::exception, so it too ends in an empty text and does not
    // reach the caller.
    try {
        // The target comes first and the source second, the order iconv_open uses; swapped, the
        // table would be read as a one-byte encoding. A converter is made for this call alone
        // because its target depends on row and language: in Polish, rows 13 and 197 need
        // different ones. Being local, it is also not shared between calls, which matters because
        // two threads must not use one iconv descriptor at the same time.
        const Iconv cv(LangTextCharset(row, lang), "UTF-8");
        std::string out;
        // The cell becomes a view that ends before its closing zero, so no zero byte gets
        // converted. On failure the part already in out is dropped: if the ASCII encoding were
        // used for "Jakość", only "Jako" could be converted, and a caller would take the cut text
        // for a real one.
        if (!ConvertExactly(cv, LangTexts[row][lang], out)) return {};
        // LangTextBytes(197, 0) takes "Jakość", 8 bytes in the table, asks for ISO-8859-2 and
        // returns the 6 bytes 4A 61 6B 6F B6 E6. LangTextBytes(13, 0), "Zamknij", goes through
        // WINDOWS-1250 and keeps its 7 bytes, since ASCII letters are the same in the encodings
        // used here.
        return out;
    } catch (const std::exception&) {
        return {};  // the encoding is not available
    }
}

}  // namespace wk
