#include "tests/statements/scppcatalogue.h"

namespace {

// Company 1 declares as licensee, company 2 does not; the society's distributor row; labels
// with a society identifier, without one (3) and with one that is not a number (4); three
// titles of tag 7: 101 tagged itself and on support 201, 102 only through support 201 (tagged),
// 103 tagged itself and on support 202 (not tagged). Support 201 has two barcodes and holds
// title 101 twice. Tag 8 has nothing.
const char *const Catalogue = R"sql(
INSERT INTO mirvo.societes (idsociete, nom, scpp_partyid, scpp_partyname, scpp_islicensed)
VALUES (1, 'Tramontane', 123, '  Disques Tramontane & Fils ', true),
       (2, 'Autre', 77, 'Autre Maison', false);
INSERT INTO mirvo.distributeurs (iddistributeur, nom) VALUES (5, 'Fnac'), (9, 'SCPP');
INSERT INTO public.labels (idlabel, name, scpp_labelid) VALUES
    (1, 'Rouge & Noir', '4567'), (2, 'Sud & Co', '89'), (3, 'Sans Numéro', NULL),
    (4, 'Lettres', 'L12');
INSERT INTO mirvo.tags (idtag, name) VALUES (7, 'Printemps'), (8, 'Vide');
INSERT INTO mirvo.titres (idtitre, nom, isrc, interprete, minutage, idlabel, releasedate,
                          scppgenrecode) VALUES
    (101, 'Café & Croissants', 'FRZ031900001', 'Zoé & les Ondes', 245 / 86400.0, 1,
     '2019-05-17', 3),
    (102, 'Nuit Blanche', 'UKABC1900002', NULL, 3725 / 86400.0, 2, '2020-01-31', 7),
    (103, 'Été indien', 'QZAB21900003', 'Les Cigales', 200.4 / 86400.0, 1, '2021-06-21', 12);
INSERT INTO mirvo.codes (idtitre, codetype, code, provider) VALUES
    (101, 'ISRC', 'FRZ031900001', 'X'),
    (101, 'ISRC', 'FRZ031900001', 'Y'),
    (102, 'UPC+ISRC', '3760123450012+UKABC1900002', 'X'),
    (103, 'ISRC', 'QZAB21900003', 'X'),
    (103, 'UPC', '999', 'X');
INSERT INTO mirvo.supports (idsupport, nom, interprete, idlabel, releasedate) VALUES
    (201, 'Saveurs & Couleurs', 'Artistes Variés & Amis', 2, '2020-02-14'),
    (202, 'Hors Tag', 'Personne', 1, '2021-01-01');
INSERT INTO mirvo.codes (idsupport, codetype, code, provider) VALUES
    (201, 'UPC', '3760123450012', 'X'),
    (201, 'UPC', '3760123450005', 'X'),
    (201, 'REF', 'TRM-001', 'X');
INSERT INTO mirvo.titresupport (idtitre, idsupport) VALUES
    (101, 201), (101, 201), (102, 201), (103, 202);
INSERT INTO mirvo.taglinks (idtag, idtitre) VALUES (7, 101), (7, 103);
INSERT INTO mirvo.taglinks (idtag, idsupport) VALUES (7, 201);
)sql";

} // namespace

QString scppCatalogue()
{
    return QString::fromUtf8(Catalogue);
}
