-- Royalty statements: the calculation run and its helpers. Installed at every start by the
-- owner role (CREATE OR REPLACE); the functions run with the caller's rights, name the
-- product's tables without a schema and build no SQL from data.
--
-- processdecomptesnew() turns the sales of a period into the session user's rows of the work
-- tables (tmplistebenefs, tmpctr, tmpven, tmpbenef, tmpprojets, tmperrors, debug), in a few
-- set-based statements per phase over temporary tables that go at the end of the
-- transaction. Amounts are numeric throughout: pieces and contracts to 4 decimals,
-- beneficiaries to the cent, every rounding half to even.

-- x rounded to n decimals, half to even (round() of numeric goes half away from zero).
CREATE OR REPLACE FUNCTION public.arrondi_pair(x numeric, n integer) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT CASE WHEN abs(x - trunc(x, n)) * power(10::numeric, n) = 0.5
                     AND mod(trunc(x, n) * power(10::numeric, n), 2) = 0
                THEN trunc(x, n) ELSE round(x, n) END
$$;

-- The currency rounding: to 4 decimals, then to the cent, both half to even; NULL reads 0.
-- It agrees with public.arrondis(double precision).
CREATE OR REPLACE FUNCTION public.arrondis(n numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT public.arrondi_pair(public.arrondi_pair(COALESCE(n, 0), 4), 2)::numeric(20, 2)
$$;

-- Exact product of numerics (abatements that combine).
CREATE OR REPLACE AGGREGATE public.produit_exact(numeric) (
    SFUNC = numeric_mul,
    STYPE = numeric,
    INITCOND = '1'
);

-- A date as the statements print it in their texts.
CREATE OR REPLACE FUNCTION public.decomptes_date(d date) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT to_char(d, 'DD/MM/YYYY')
$$;

-- The whole statement calculation for the listed beneficiaries (and, when idcontrats is not
-- empty, only those contracts). Returns the number of rows written to tmpven.
CREATE OR REPLACE FUNCTION processdecomptesnew(idbeneficiaires integer[], idcontrats integer[],
                                               forcedatedebut boolean, datemin date,
                                               datemax date)
RETURNS integer
LANGUAGE plpgsql
SET work_mem = '256MB'
SET jit = off
AS $fn$
DECLARE
    forced boolean := COALESCE(forcedatedebut, false);
    onlykeys integer[] := COALESCE(idcontrats, '{}');
    progress boolean;
    silent boolean;
    onlyad boolean;
    gsdrm numeric;
    pdetail numeric;
    calc integer;
    calctext text;
    phase text := 'Préparation';
    fatal boolean := false;
    nbenef integer;
    nctr integer;
    nprj integer;
    nrows integer;
    npieces integer;
    started timestamp;
    errtext text;
    errdetail text;
    errhint text;
    errstate text;
BEGIN
    IF NOT pg_try_advisory_xact_lock(hashtext('mirvo.decomptes'), hashtext(session_user)) THEN
        RAISE EXCEPTION USING ERRCODE = 'lock_not_available', MESSAGE = format(
            'Un calcul de décomptes est déjà en cours pour l''utilisateur %s.', session_user);
    END IF;
    IF datemax IS NULL THEN
        RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
            MESSAGE = 'Date de fin de période non renseignée.';
    END IF;
    IF forced AND datemin IS NULL THEN
        RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
            MESSAGE = 'Date de début de période non renseignée.';
    END IF;
    IF forced AND datemin > datemax THEN
        RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value', MESSAGE = format(
            'Période invalide : le début (%s) est après la fin (%s).',
            decomptes_date(datemin), decomptes_date(datemax));
    END IF;
    SELECT NOT COALESCE(c.debug_decomptes_noprogress, false),
           COALESCE(c.debug_decomptes_completelysilent, false),
           COALESCE(c.debug_decomptes_onlyad, false),
           c.tauxgsdrm::numeric, c.tauxpdetail::numeric
      INTO progress, silent, onlyad, gsdrm, pdetail
      FROM config c LIMIT 1;
    IF NOT FOUND THEN
        RAISE EXCEPTION USING ERRCODE = 'no_data_found',
            MESSAGE = 'Configuration absente : la table Config est vide.';
    END IF;
    calctext := current_setting('myvars.idcalculation', true);
    calc := CASE WHEN calctext ~ '^\s*[0-9]{1,9}\s*$' THEN calctext::integer END;

    -- A second run in the same transaction starts from scratch.
    IF to_regclass('pg_temp.dc_trace') IS NOT NULL THEN
        DROP TABLE IF EXISTS pg_temp.dc_benef, pg_temp.dc_ctr, pg_temp.dc_err, pg_temp.dc_casting,
            pg_temp.dc_map, pg_temp.dc_sale, pg_temp.dc_att, pg_temp.dc_chan, pg_temp.dc_ladder,
            pg_temp.dc_row, pg_temp.dc_piece, pg_temp.dc_link, pg_temp.dc_brow,
            pg_temp.dc_sums, pg_temp.dc_defpal, pg_temp.dc_equiv, pg_temp.dc_abcat,
            pg_temp.dc_q0, pg_temp.dc_titles, pg_temp.dc_sig, pg_temp.dc_cpsum,
            pg_temp.dc_cpstart, pg_temp.dc_trace;
    END IF;
    CREATE TEMP TABLE dc_trace (t text) ON COMMIT DROP;

    BEGIN
        started := clock_timestamp();
        RAISE NOTICE '%', 'status: Préparation';

        -------------------------------------------------------------------------------------
        -- Scope: listed beneficiaries, contracts, periods.
        -------------------------------------------------------------------------------------
        CREATE TEMP TABLE dc_benef ON COMMIT DROP AS
        SELECT b.idbeneficiaire, b.nom, b.idad,
               COALESCE(b.calcchargessociales, false) AS calcchargessociales,
               COALESCE(b.calctva, false) AS calctva,
               COALESCE(a.isforeign, false) AS isforeign,
               COALESCE(a.iscompany, false) AS iscompany,
               CASE WHEN a.isforeign THEN COALESCE(a.withholdingtax::numeric, 0) ELSE 0 END
                   AS retenuesource
        FROM beneficiaires b
        LEFT JOIN public.annuaire a ON a.idannuaire = b.idannuaire_main
        WHERE b.idbeneficiaire = ANY (idbeneficiaires);
        GET DIAGNOSTICS nbenef = ROW_COUNT;
        IF nbenef = 0 THEN
            fatal := true;
            RAISE EXCEPTION USING ERRCODE = 'no_data_found',
                MESSAGE = 'Aucun bénéficiaire à calculer.';
        END IF;
        IF progress THEN
            RAISE NOTICE '%', 'maxbenef: ' || nbenef;
        END IF;

        -- The previous results of this user go; the others' stay.
        DELETE FROM tmpw_listebenefs WHERE username = session_user;
        DELETE FROM tmpw_benef WHERE username = session_user;
        DELETE FROM tmpw_ctr WHERE username = session_user;
        DELETE FROM tmpw_ven WHERE username = session_user;
        DELETE FROM tmpw_projets WHERE username = session_user;
        DELETE FROM tmpw_errors WHERE username = session_user;
        DELETE FROM tmpw_debug WHERE username = session_user;

        CREATE TEMP TABLE dc_err (
            idvente integer, idcontrat integer, iddistributeur integer,
            idtypedistributeur integer, idpays integer, idtitre integer, idsupport integer,
            qte numeric, montant numeric, typ text, msg text, blocks boolean, ord integer
        ) ON COMMIT DROP;

        CREATE TEMP TABLE dc_ctr ON COMMIT DROP AS
        SELECT c.idcontrat, c.idsociete, c.lettrage, c.idcontratparent, c.idad,
               COALESCE(NULLIF(btrim(c.nomexterne), ''), c.numero)::varchar(100) AS nom,
               c.memocontrat, c.datedernierecloture,
               COALESCE(c.baseredevance::numeric, 100) AS baseredevance,
               COALESCE(c.pctretours::numeric, 0) AS pctretours,
               COALESCE(c.pctretourssupcourts::numeric, 0) AS pctretourssupcourts,
               COALESCE(c.nbmoisreintegrationreserves, 6) AS nbmois,
               c.tauxmini::numeric AS tauxmini,
               COALESCE(c.abatsupcourts::numeric, 0) AS abatsupcourts,
               COALESCE(c.abatcompil::numeric, 0) AS abatcompil,
               c.qpsynchro::numeric AS qpsynchro,
               c.equivtitre::numeric AS equivtitre, c.equivstream::numeric AS equivstream,
               COALESCE(c.tauxcotisationsdrmfr::numeric, 0) AS tauxsdrmfr,
               COALESCE(c.tauxcotisationsdrmetr::numeric, 0) AS tauxsdrmetr,
               c.datedebutreversements::date AS paydebut, c.datefinreversements::date AS payfin,
               CASE WHEN forced THEN datemin
                    ELSE COALESCE(c.datedernierecloture + 1, DATE '1900-01-01') END AS d0,
               datemax AS d1,
               CASE WHEN c.idcontratparent IS NOT NULL THEN
                        (SELECT CASE WHEN p.lettrage = '*' THEN '*' || p.idcontrat
                                     WHEN COALESCE(btrim(p.lettrage), '') = '' THEN '_'
                                     ELSE upper(p.lettrage) END
                         FROM contrats p WHERE p.idcontrat = c.idcontratparent)
                    WHEN c.lettrage = '*' THEN '*' || c.idcontrat
                    WHEN COALESCE(btrim(c.lettrage), '') = '' THEN '_'
                    ELSE upper(c.lettrage) END::varchar(20) AS groupkey,
               c.cp1montantmin::numeric AS cp1min, c.cp1montantmax::numeric AS cp1max,
               c.cp1abatpct::numeric AS cp1pct, c.cp1maxqte AS cp1qte,
               c.cp1maxabatpct::numeric AS cp1vpct, c.cp1maxabatpt AS cp1pt,
               c.cp2montantmin::numeric AS cp2min, c.cp2montantmax::numeric AS cp2max,
               c.cp2abatpct::numeric AS cp2pct, c.cp2maxqte AS cp2qte,
               c.cp2maxabatpct::numeric AS cp2vpct, c.cp2maxabatpt AS cp2pt,
               c.cp3montantmin::numeric AS cp3min, c.cp3montantmax::numeric AS cp3max,
               c.cp3abatpct::numeric AS cp3pct, c.cp3maxqte AS cp3qte,
               c.cp3maxabatpct::numeric AS cp3vpct, c.cp3maxabatpt AS cp3pt,
               c.cp4montantmin::numeric AS cp4min, c.cp4montantmax::numeric AS cp4max,
               c.cp4abatpct::numeric AS cp4pct, c.cp4maxqte AS cp4qte,
               c.cp4maxabatpct::numeric AS cp4vpct, c.cp4maxabatpt AS cp4pt
        FROM contrats c
        WHERE c.isactive IS NOT FALSE
          AND (cardinality(onlykeys) = 0 OR c.idcontrat = ANY (onlykeys))
          AND EXISTS (SELECT 1 FROM liencontratbenef l JOIN dc_benef b USING (idbeneficiaire)
                      WHERE l.idcontrat = c.idcontrat);
        INSERT INTO dc_err (idcontrat, typ, msg, blocks, ord)
        SELECT idcontrat, 'SOCIETE', 'Contrat sans société', true, 1
        FROM dc_ctr WHERE idsociete IS NULL;
        DELETE FROM dc_ctr WHERE idsociete IS NULL;
        ALTER TABLE dc_ctr ADD PRIMARY KEY (idcontrat);
        ANALYZE dc_ctr;
        SELECT count(*) INTO nctr FROM dc_ctr;
        IF progress THEN
            RAISE NOTICE '%', 'maxctr: ' || nctr;
        END IF;

        -------------------------------------------------------------------------------------
        -- From the sales to their objects and contracts.
        -------------------------------------------------------------------------------------
        -- One casting per (contract, support): a hand-made one before a computed one, then
        -- the lowest key.
        CREATE TEMP TABLE dc_casting ON COMMIT DROP AS
        SELECT k.idcontrat, k.idsupport, k.idcasting, k.proratan::numeric AS n,
               k.proratad::numeric AS d, COALESCE(k.nbtitres, 0) = 0 AS handmade,
               row_number() OVER (PARTITION BY k.idcontrat, k.idsupport
                                  ORDER BY COALESCE(k.nbtitres, 0) = 0 DESC, k.idcasting) AS rk
        FROM castings k JOIN dc_ctr c USING (idcontrat);
        INSERT INTO dc_trace (t)
        SELECT format('Casting %s ignoré : deuxième casting manuel du support %s sur le contrat %s',
                      idcasting, idsupport, idcontrat)
        FROM dc_casting WHERE handmade AND rk = 2;
        DELETE FROM dc_casting WHERE rk > 1;

        -- The objects of run contracts: supports through castings, titles through title links.
        CREATE TEMP TABLE dc_map ON COMMIT DROP AS
        SELECT 'S'::text AS kind, idsupport AS objid, idcontrat, n, d FROM dc_casting
        UNION ALL
        SELECT DISTINCT ON (tc.idcontrat, tc.idtitre) 'T', tc.idtitre, tc.idcontrat,
               COALESCE(NULLIF(tc.ratio::numeric, 0), 100), 100::numeric
        FROM titrecontrat tc JOIN dc_ctr c USING (idcontrat)
        ORDER BY 1, 2, 3;
        CREATE INDEX ON dc_map (kind, objid);
        ANALYZE dc_map;

        -- Sales lines: a title line, a support line (a box set's contents each), or nothing.
        CREATE TEMP TABLE dc_sale ON COMMIT DROP AS
        SELECT v.idvente, v.datevente, v.idsupport, v.idtitre, v.iddistributeur, v.idpays,
               COALESCE(v.idtypedistributeur, dd.idtypedistributeur) AS idtd,
               (v.idtitre IS NOT NULL AND (v.tors = 'T' OR v.idsupport IS NULL)) AS istitle,
               COALESCE(v.qte, 0)::numeric AS q, COALESCE(v.montant::numeric, 0) AS m,
               v.ppd::numeric AS p, v.originalppd::numeric AS op, v.drm::numeric AS drm,
               v.currency, COALESCE(v.isstream, false) AS isstream,
               COALESCE(v.issynchro, false) AS issynchro, v.source, v.dateorigin,
               v.qte AS rawqte, v.montant AS rawmontant
        FROM ventes v
        -- OFFSET 0: the few distributors are hashed, not looked up once per sale.
        LEFT JOIN (SELECT iddistributeur, idtypedistributeur FROM distributeurs OFFSET 0) dd
               ON dd.iddistributeur = v.iddistributeur
        WHERE v.datevente <= datemax
          AND (EXISTS (SELECT 1 FROM dc_map mp WHERE mp.kind = 'T' AND mp.objid = v.idtitre)
               OR EXISTS (SELECT 1 FROM dc_map mp WHERE mp.kind = 'S' AND mp.objid = v.idsupport)
               OR EXISTS (SELECT 1 FROM coffrets cf JOIN dc_map mp
                                   ON mp.kind = 'S' AND mp.objid = cf.idsupport
                          WHERE cf.idcoffret = v.idsupport));
        ALTER TABLE dc_sale ADD PRIMARY KEY (idvente);
        ANALYZE dc_sale (idvente, idsupport, idtitre, istitle, issynchro);

        -- (sale, object, contract) rows that the contract's period and payments take.
        CREATE TEMP TABLE dc_att ON COMMIT DROP AS
        WITH lines AS (
            SELECT s.idvente, s.datevente, 'T'::text AS kind, s.idtitre AS objid,
                   1::numeric AS a
            FROM dc_sale s WHERE s.istitle
            UNION ALL
            SELECT s.idvente, s.datevente, 'S', s.idsupport, 1::numeric
            FROM dc_sale s
            WHERE NOT s.istitle AND s.idsupport IS NOT NULL
              AND NOT EXISTS (SELECT 1 FROM coffrets cf JOIN supports bx
                                  ON bx.idsupport = cf.idcoffret AND bx.iscoffret
                              WHERE cf.idcoffret = s.idsupport)
            UNION ALL
            -- Box contents for the sale's distributor type, else those without a type;
            -- shares by weight, equal shares when no weight is set.
            SELECT x.idvente, x.datevente, 'S', x.idsupport,
                   CASE WHEN sum(x.w) OVER w = 0 THEN 1::numeric / count(*) OVER w
                        ELSE x.w / sum(x.w) OVER w END
            FROM (SELECT s.idvente, s.datevente, cf.idsupport,
                         COALESCE(cf.coeffcoffret::numeric, 0) AS w,
                         cf.idtypedistributeur, s.idtd,
                         bool_or(cf.idtypedistributeur = s.idtd)
                             OVER (PARTITION BY s.idvente) AS typed
                  FROM dc_sale s
                  JOIN supports bx ON bx.idsupport = s.idsupport AND bx.iscoffret
                  JOIN coffrets cf ON cf.idcoffret = s.idsupport
                  WHERE NOT s.istitle) x
            WHERE CASE WHEN x.typed THEN x.idtypedistributeur = x.idtd
                       ELSE x.idtypedistributeur IS NULL END
            WINDOW w AS (PARTITION BY x.idvente)
        ),
        paid AS (
            SELECT DISTINCT ON (vp.idcontrat, vp.idvente) vp.idcontrat, vp.idvente,
                   vp.datecloture, vp.tardive
            FROM ventespayees vp JOIN dc_ctr c USING (idcontrat)
            ORDER BY vp.idcontrat, vp.idvente, vp.datecloture
        )
        SELECT row_number() OVER () AS rid, l.idvente, l.kind, l.objid, l.a, mp.idcontrat,
               mp.n, mp.d, l.datevente < c.d0 AS late
        FROM lines l
        JOIN dc_map mp ON mp.kind = l.kind AND mp.objid = l.objid
        JOIN dc_ctr c ON c.idcontrat = mp.idcontrat
        LEFT JOIN paid pd ON pd.idcontrat = mp.idcontrat AND pd.idvente = l.idvente
        WHERE l.datevente >= COALESCE(c.paydebut, '-infinity'::date)
          AND l.datevente <= COALESCE(c.payfin, 'infinity'::date)
          AND CASE WHEN forced
                   THEN CASE WHEN pd.tardive THEN pd.datecloture ELSE l.datevente END
                        BETWEEN c.d0 AND c.d1
                   ELSE pd.idvente IS NULL AND l.datevente <= c.d1 END;
        ANALYZE dc_att (idvente, kind, objid, idcontrat, late);

        SELECT count(*) INTO nrows FROM dc_att;
        SELECT count(*) INTO nprj FROM (
            SELECT DISTINCT a.idcontrat,
                   CASE WHEN a.kind = 'T' THEN t.idprojet ELSE sp.idprojet END
            FROM dc_att a
            LEFT JOIN titres t ON a.kind = 'T' AND t.idtitre = a.objid
            LEFT JOIN supports sp ON a.kind = 'S' AND sp.idsupport = a.objid) x;
        IF progress THEN
            RAISE NOTICE '%', 'maxprj: ' || nprj;
            RAISE NOTICE '%', 'maxventes: ' || nrows;
        END IF;
        INSERT INTO dc_trace (t)
        SELECT format('Préparation : %s bénéficiaires, %s contrats, %s lignes (%s ms)', nbenef,
                      nctr, nrows,
                      round(extract(epoch FROM clock_timestamp() - started) * 1000));

        -------------------------------------------------------------------------------------
        phase := 'Ventes et canaux';
        started := clock_timestamp();
        RAISE NOTICE '%', 'status: Ventes et canaux';
        -------------------------------------------------------------------------------------
        -- The channel of each (sale, contract): the most specific that matches.
        -- What the choice depends on, per (sale, contract): distributor, country, type, line
        -- kind, stream, sign and, for contracts with PPD bounds, the PPD rate (-1 unknown).
        -- Sales alike share one choice.
        CREATE TEMP TABLE dc_sig ON COMMIT DROP AS
        WITH sc AS (
            SELECT DISTINCT a.idvente, a.idcontrat FROM dc_att a
        ),
        bounded AS (
            SELECT DISTINCT cv.idcontrat FROM canauxvente cv
            WHERE (cv.tauxppdmini IS NOT NULL OR cv.tauxppdmaxi IS NOT NULL)
              AND cv.idcontrat IN (SELECT idcontrat FROM dc_ctr)
        )
        SELECT sc.idvente, sc.idcontrat, COALESCE(s.iddistributeur, -1) AS kdist,
               COALESCE(s.idpays, -1) AS kpays, COALESCE(s.idtd, -1) AS ktd, s.istitle,
               s.isstream, CASE WHEN s.q <> 0 THEN sign(s.q) ELSE sign(s.m) END AS sgn,
               CASE WHEN b.idcontrat IS NULL THEN -2
                    WHEN pr.ref IS NOT NULL AND cp.prix IS NOT NULL AND cp.prix <> 0
                    THEN 100 * pr.ref / cp.prix::numeric
                    ELSE -1 END AS kppd
        FROM sc JOIN dc_sale s ON s.idvente = sc.idvente AND NOT s.issynchro
        LEFT JOIN bounded b ON b.idcontrat = sc.idcontrat
        LEFT JOIN supports ss ON b.idcontrat IS NOT NULL AND ss.idsupport = s.idsupport
        LEFT JOIN categoriesprix cp ON cp.idcatprix = ss.idcatprix
        LEFT JOIN currencyrates cr ON b.idcontrat IS NOT NULL AND cr.currency = s.currency
        CROSS JOIN LATERAL (
            SELECT CASE WHEN cr.rate IS NOT NULL AND cr.rate <> 1 AND s.p = s.op THEN NULL
                        ELSE s.p END AS ref) pr;
        ANALYZE dc_sig;

        -- The channel of each (sale, contract): the most specific that matches.
        CREATE TEMP TABLE dc_chan ON COMMIT DROP AS
        WITH sig AS (
            SELECT DISTINCT idcontrat, kdist, kpays, ktd, istitle, isstream, sgn, kppd FROM dc_sig
        ),
        best AS (
            SELECT DISTINCT ON (sig.idcontrat, sig.kdist, sig.kpays, sig.ktd, sig.istitle,
                                sig.isstream, sig.sgn, sig.kppd)
                   sig.*, cv.idcanalvente, cv.idbaseprix, cv.coeff::numeric AS coeff,
                   COALESCE(NULLIF(cv.coeffdenominateur::numeric, 0), 100) AS den,
                   cv.idpalier, COALESCE(cv.beneficierpaliers, false) AS beneficier,
                   COALESCE(cv.franchirpaliers, false) AS franchir,
                   COALESCE(cv.gererreserves, false) AS reserves,
                   COALESCE(cv.gerercpubs, false) AS cpubs,
                   cv.baseredevance::numeric AS baseredevance,
                   cv.sdrmrate_forced_fr::numeric AS forcedfr,
                   cv.sdrmrate_forced_etr::numeric AS forcedetr,
                   COALESCE(NULLIF(cv.libelle, ''),
                            concat_ws(' / ', COALESCE(di.nom, 'Tous'),
                                      COALESCE(py.pays, gp.nom, 'Tous'),
                                      COALESCE(td.libelle, 'Tous'))) AS libellecanal
            FROM sig
            JOIN canauxvente cv ON cv.idcontrat = sig.idcontrat
            LEFT JOIN distributeurs di ON di.iddistributeur = cv.iddistributeur
            LEFT JOIN pays py ON py.idpays = cv.idpays
            LEFT JOIN groupesdepays gp ON gp.idgroupedepays = cv.idpays
            LEFT JOIN typesdistributeurs td ON td.idtypedistributeur = cv.idtypedistributeur
            WHERE (cv.iddistributeur IS NULL OR cv.iddistributeur = sig.kdist)
              AND (cv.idpays IS NULL OR cv.idpays = sig.kpays
                   OR EXISTS (SELECT 1 FROM paysingdp g
                              WHERE g.idgroupedepays = cv.idpays AND g.idpays = sig.kpays))
              AND (cv.idtypedistributeur IS NULL OR cv.idtypedistributeur = sig.ktd)
              AND (COALESCE(cv.signedesquantites, 0) = 0 OR cv.signedesquantites = sig.sgn)
              AND ((cv.tauxppdmini IS NULL AND cv.tauxppdmaxi IS NULL)
                   OR (sig.kppd >= 0
                       AND (cv.tauxppdmini IS NULL OR sig.kppd >= cv.tauxppdmini::numeric)
                       AND (cv.tauxppdmaxi IS NULL OR sig.kppd < cv.tauxppdmaxi::numeric)))
              AND (CASE WHEN sig.istitle THEN cv.gerertitres ELSE cv.gerersupports END)
                  IS NOT FALSE
              AND (NOT sig.isstream OR cv.gererstream IS NOT FALSE)
            ORDER BY sig.idcontrat, sig.kdist, sig.kpays, sig.ktd, sig.istitle, sig.isstream,
                     sig.sgn, sig.kppd,
                     cv.iddistributeur IS NOT NULL DESC,
                     cv.idtypedistributeur IS NOT NULL DESC,
                     COALESCE(cv.idpays = sig.kpays, false) DESC,
                     cv.idpays IS NOT NULL DESC,
                     (cv.tauxppdmini IS NOT NULL OR cv.tauxppdmaxi IS NOT NULL) DESC,
                     COALESCE(cv.signedesquantites, 0) <> 0 DESC,
                     cv.idcanalvente
        )
        SELECT s.idvente, s.idcontrat, b.idcanalvente, b.idbaseprix, b.coeff, b.den,
               b.idpalier, b.beneficier, b.franchir, b.reserves, b.cpubs, b.baseredevance,
               b.forcedfr, b.forcedetr, b.libellecanal
        FROM dc_sig s
        JOIN best b USING (idcontrat, kdist, kpays, ktd, istitle, isstream, sgn, kppd);
        ALTER TABLE dc_chan ADD PRIMARY KEY (idvente, idcontrat);
        ANALYZE dc_chan (idvente, idcontrat, idpalier);

        -- Tier ladders: tier j from the previous limit to its own; the first limit that is
        -- missing, 0 or not above the previous one ends the ladder, its tier to infinity.
        CREATE TEMP TABLE dc_ladder ON COMMIT DROP AS
        WITH raw AS (
            SELECT p.idpalier, COALESCE(p.assessonamounts, false) AS onamounts, x.j,
                   x.rate::numeric AS rate, x.lim::numeric AS lim
            FROM paliers p
            CROSS JOIN LATERAL (VALUES
                (1, p.qpp1, CASE WHEN p.assessonamounts THEN p.amountp1 ELSE p.qtep1 END),
                (2, p.qpp2, CASE WHEN p.assessonamounts THEN p.amountp2 ELSE p.qtep2 END),
                (3, p.qpp3, CASE WHEN p.assessonamounts THEN p.amountp3 ELSE p.qtep3 END),
                (4, p.qpp4, CASE WHEN p.assessonamounts THEN p.amountp4 ELSE p.qtep4 END),
                (5, p.qpp5, CASE WHEN p.assessonamounts THEN p.amountp5 ELSE p.qtep5 END),
                (6, p.qpp6, CASE WHEN p.assessonamounts THEN p.amountp6 ELSE p.qtep6 END),
                (7, p.qpp7, CASE WHEN p.assessonamounts THEN p.amountp7 ELSE p.qtep7 END),
                (8, p.qpp8, CASE WHEN p.assessonamounts THEN p.amountp8 ELSE p.qtep8 END),
                (9, p.qpp9, CASE WHEN p.assessonamounts THEN p.amountp9 ELSE p.qtep9 END),
                (10, p.qpp10, CASE WHEN p.assessonamounts THEN NULL ELSE p.qtep10 END)
            ) x (j, rate, lim)
            WHERE p.idcontrat IN (SELECT idcontrat FROM dc_ctr)
               OR p.idpalier IN (SELECT idpalier FROM dc_chan)
        ),
        marked AS (
            SELECT r.*, (r.lim IS NULL OR r.lim = 0
                         OR r.lim <= lag(r.lim) OVER (PARTITION BY r.idpalier ORDER BY r.j))
                        AS ends
            FROM raw r
        ),
        lasttier AS (
            SELECT idpalier, COALESCE(min(j) FILTER (WHERE ends), 10) AS jmax
            FROM marked GROUP BY idpalier
        )
        SELECT m.idpalier, m.onamounts, m.j, m.rate, lt.jmax,
               CASE WHEN m.j = 1 THEN NULL
                    ELSE lag(m.lim) OVER (PARTITION BY m.idpalier ORDER BY m.j) END AS lo,
               CASE WHEN m.j = lt.jmax THEN NULL ELSE m.lim END AS hi,
               min(m.j) FILTER (WHERE m.rate IS NULL AND m.j <= lt.jmax)
                   OVER (PARTITION BY m.idpalier)
                   AS nullrate
        FROM marked m JOIN lasttier lt USING (idpalier);
        DELETE FROM dc_ladder WHERE j > jmax;
        CREATE INDEX ON dc_ladder (idpalier, j);
        ANALYZE dc_ladder;

        -- The contracts' default tiers, equivalences and category abatements (per support and
        -- distributor type, -1 for none), as fractions combined exactly.
        CREATE TEMP TABLE dc_defpal ON COMMIT DROP AS
        SELECT p.idcontrat, min(p.idpalier) AS idpalier FROM paliers p
        WHERE p.isdefault AND p.idcontrat IN (SELECT idcontrat FROM dc_ctr)
        GROUP BY p.idcontrat;
        ANALYZE dc_defpal;
        CREATE TEMP TABLE dc_equiv ON COMMIT DROP AS
        SELECT DISTINCT ON (e.idcontrat, e.idtypesupport) e.idcontrat, e.idtypesupport,
               e.coeff::numeric AS coeff
        FROM equivalences e WHERE e.idcontrat IN (SELECT idcontrat FROM dc_ctr)
        ORDER BY e.idcontrat, e.idtypesupport, e.idequivalence;
        ANALYZE dc_equiv;
        CREATE TEMP TABLE dc_abcat ON COMMIT DROP AS
        SELECT x.idcontrat, x.idsupport, x.tdkey, 1 - produit_exact(1 - x.ab / 100) AS abcat
        FROM (
            SELECT DISTINCT ON (mp.idcontrat, lsc.idsupport, td.tdkey, lsc.idcategoriesupport)
                   mp.idcontrat, lsc.idsupport, td.tdkey, lcc.abattement::numeric AS ab
            FROM dc_map mp
            JOIN lienssupportscategories lsc ON mp.kind = 'S' AND lsc.idsupport = mp.objid
            JOIN lienscontratscategories lcc ON lcc.idcategoriesupport = lsc.idcategoriesupport
                                            AND lcc.idcontrat = mp.idcontrat
            CROSS JOIN (SELECT idtypedistributeur AS tdkey FROM typesdistributeurs
                        UNION ALL SELECT -1) td
            WHERE lcc.idtypedistributeur = td.tdkey OR lcc.idtypedistributeur IS NULL
            ORDER BY mp.idcontrat, lsc.idsupport, td.tdkey, lsc.idcategoriesupport,
                     lcc.idtypedistributeur NULLS LAST, lcc.id
        ) x
        GROUP BY x.idcontrat, x.idsupport, x.tdkey;
        ANALYZE dc_abcat;

        -- Every (sale, object, contract) row with what its royalty needs.
        CREATE TEMP TABLE dc_row ON COMMIT DROP AS
        WITH base AS (
            SELECT a.rid, a.idvente, a.kind, a.objid, a.a, a.idcontrat, a.n, a.d, a.late,
                   s.datevente, s.q, s.m, s.p, s.drm, s.currency, s.isstream, s.issynchro,
                   s.istitle, s.idtd, s.iddistributeur, s.idpays, s.idsupport AS soldsupport,
                   s.idtitre AS soldtitre, s.source, s.dateorigin, s.rawqte, s.rawmontant,
                   ch.idcanalvente, ch.idbaseprix AS base, ch.coeff, ch.den, ch.beneficier,
                   ch.franchir, ch.reserves, ch.cpubs, ch.forcedfr, ch.forcedetr,
                   CASE WHEN s.issynchro THEN 'Synchro' ELSE ch.libellecanal END
                       AS libellecanal,
                   COALESCE(ch.idpalier, dp.idpalier) AS idpalier,
                   c.baseredevance * COALESCE(ch.baseredevance, 100) / 10000 AS rb,
                   CASE WHEN cr.rate IS NOT NULL AND cr.rate <> 1 AND s.p = s.op THEN NULL
                        ELSE s.p END AS pref,
                   cpx.prix::numeric AS catprice,
                   CASE WHEN a.kind = 'T' THEN t.idprojet ELSE o.idprojet END AS idprojet,
                   o.idtypesupport,
                   CASE WHEN a.kind = 'T' THEN false ELSE COALESCE(ts.supportcourt, false) END
                       AS court,
                   CASE WHEN a.kind = 'T' THEN false ELSE COALESCE(o.iscompil, false) END
                       AS compil,
                   CASE WHEN a.kind = 'T' THEN t.isrc ELSE o.ref END AS refsupport,
                   CASE WHEN a.kind = 'T' THEN 'Titre' ELSE ts.nom END AS typesupport,
                   CASE WHEN a.kind = 'T' THEN t.nom ELSE o.nom END AS nomsupport,
                   COALESCE(tdt.ignorequantities, false) AS ignoreqte, tdt.libelle AS typedistrib,
                   py.pays AS nompays, COALESCE(py.highlightweight, 0) AS poidspays,
                   (py.idpays IS NULL OR py.code3l IN ('FRA', 'FXX', 'GLP', 'GUF', 'MTQ', 'REU',
                                                       'MYT', 'SPM', 'NCL', 'PYF', 'AND', 'MCO'))
                       AS france,
                   c.tauxmini, c.abatsupcourts, c.abatcompil, c.qpsynchro, c.equivtitre,
                   c.equivstream, c.pctretours, c.pctretourssupcourts, c.d0,
                   COALESCE(pj.gererpaliers, false) AND pj.idprojet IS NOT NULL AS projtiers,
                   o.forcer_listetitres_decomptes AS forcetitles
            FROM dc_att a
            JOIN dc_sale s USING (idvente)
            JOIN dc_ctr c ON c.idcontrat = a.idcontrat
            LEFT JOIN dc_chan ch ON ch.idvente = a.idvente AND ch.idcontrat = a.idcontrat
            LEFT JOIN currencyrates cr ON cr.currency = s.currency
            LEFT JOIN supports ss ON ss.idsupport = s.idsupport
            LEFT JOIN categoriesprix cpx ON cpx.idcatprix = ss.idcatprix
            LEFT JOIN supports o ON a.kind = 'S' AND o.idsupport = a.objid
            LEFT JOIN titres t ON a.kind = 'T' AND t.idtitre = a.objid
            LEFT JOIN typessupports ts ON ts.idtypesupport = o.idtypesupport
            LEFT JOIN projets pj
                   ON pj.idprojet = CASE WHEN a.kind = 'T' THEN t.idprojet ELSE o.idprojet END
            LEFT JOIN typesdistributeurs tdt ON tdt.idtypedistributeur = s.idtd
            LEFT JOIN pays py ON py.idpays = s.idpays
            LEFT JOIN dc_defpal dp ON dp.idcontrat = a.idcontrat
        )
        SELECT b.*,
               b.issynchro OR b.base = 8 AS qteiszero,
               -- Equivalent units' divisor; NULL when units do not count.
               CASE WHEN b.issynchro OR b.base = 8 OR b.ignoreqte OR NOT b.franchir THEN NULL
                    WHEN b.isstream THEN NULLIF(b.equivstream, 0)
                    WHEN b.kind = 'T' THEN COALESCE(NULLIF(b.equivtitre, 0), 1)
                    ELSE NULLIF(COALESCE(eqv.coeff, 1), 0) END AS equivalence,
               -- Abatements of the object as fractions.
               CASE WHEN b.kind = 'T' THEN 0 ELSE COALESCE(ab.abcat, 0) END AS abcat
        FROM base b
        LEFT JOIN dc_equiv eqv ON eqv.idcontrat = b.idcontrat
                              AND eqv.idtypesupport = b.idtypesupport
        LEFT JOIN dc_abcat ab ON b.kind = 'S' AND ab.idcontrat = b.idcontrat
                             AND ab.idsupport = b.objid AND ab.tdkey = COALESCE(b.idtd, -1);
        ANALYZE dc_row (rid, idvente, kind, objid, idcontrat, idpalier, idprojet, late, issynchro,
                        base, idcanalvente, cpubs);

        -- Data problems of the sales: such a sale is not taken for that contract.
        INSERT INTO dc_err (idvente, idcontrat, typ, msg, blocks, ord)
        SELECT r.idvente, r.idcontrat, e.typ, e.msg, true, 2
        FROM dc_row r
        LEFT JOIN (SELECT idpalier, max(nullrate) AS nullrate FROM dc_ladder
                   GROUP BY idpalier) l ON l.idpalier = r.idpalier
        CROSS JOIN LATERAL (
            SELECT 'PRORATA', 'Prorata du casting non renseigné'
            WHERE r.n IS NULL OR r.d IS NULL OR r.d = 0
            UNION ALL
            SELECT 'SYNCHRO', 'Quote-part synchro non renseignée'
            WHERE r.issynchro AND r.qpsynchro IS NULL
            UNION ALL
            SELECT 'CANAL', 'Aucun canal de vente ne correspond à cette vente'
            WHERE NOT r.issynchro AND r.idcanalvente IS NULL
            UNION ALL
            SELECT 'BASE', format('Base de prix inconnue ou absente : %s',
                                  COALESCE(r.base::text, ''))
            WHERE NOT r.issynchro AND r.idcanalvente IS NOT NULL
              AND (r.base IS NULL OR r.base NOT IN (0, 1, 2, 3, 4, 5, 6, 8))
            UNION ALL
            SELECT 'PRIX', CASE
                WHEN r.base IN (0, 1, 3) AND COALESCE(r.p, 0) = 0 THEN 'Prix de gros absent'
                WHEN r.base = 6 AND r.catprice IS NULL THEN 'Catégorie de prix absente'
                WHEN (r.base = 1 AND gsdrm IS NULL) OR (r.base = 3 AND pdetail IS NULL)
                    THEN 'Taux BIEM ou prix de détail non configuré'
                WHEN r.base = 4 AND r.coeff IS NULL THEN 'Prix fixe (coefficient) absent' END
            WHERE NOT r.issynchro AND r.idcanalvente IS NOT NULL AND (
                  (r.base IN (0, 1, 3) AND COALESCE(r.p, 0) = 0)
                  OR (r.base = 6 AND r.catprice IS NULL)
                  OR (r.base = 1 AND gsdrm IS NULL) OR (r.base = 3 AND pdetail IS NULL)
                  OR (r.base = 4 AND r.coeff IS NULL))
            UNION ALL
            SELECT 'DEVISE', format('Prix de gros en devise %s non converti', r.currency)
            WHERE NOT r.issynchro AND r.base IN (0, 1, 3) AND COALESCE(r.p, 0) <> 0
              AND r.pref IS NULL
            UNION ALL
            SELECT 'PALIER', CASE WHEN l.idpalier IS NULL
                                  THEN 'Aucun palier (ni palier par défaut) pour ce canal'
                                  ELSE format('Taux du palier %s non renseigné', l.nullrate) END
            WHERE NOT r.issynchro AND r.idcanalvente IS NOT NULL
              AND r.base IS DISTINCT FROM 4
              AND (l.idpalier IS NULL OR l.nullrate IS NOT NULL)
        ) e (typ, msg);

        -- Late sales taken: a notice.
        INSERT INTO dc_err (idvente, idcontrat, typ, msg, blocks, ord)
        SELECT DISTINCT r.idvente, r.idcontrat, 'TARDIVE',
               format('Vente du %s antérieure au début de la période (%s) : payée dans ce décompte',
                      decomptes_date(r.datevente), decomptes_date(r.d0)), false, 3
        FROM dc_row r WHERE r.late;

        -- A sale is taken whole or not at all for a contract.
        DELETE FROM dc_row r
        USING (SELECT DISTINCT idvente, idcontrat FROM dc_err WHERE blocks) e
        WHERE e.idvente = r.idvente AND e.idcontrat = r.idcontrat;
        DELETE FROM dc_err e
        WHERE e.typ = 'TARDIVE'
          AND EXISTS (SELECT 1 FROM dc_err x WHERE x.blocks AND x.idvente = e.idvente
                                               AND x.idcontrat = e.idcontrat);
        ANALYZE dc_row (rid, idvente, kind, objid, idcontrat, idpalier, idprojet, late, issynchro,
                        base, idcanalvente, cpubs);

        SELECT count(*) INTO nrows FROM dc_row;
        IF progress THEN
            RAISE NOTICE '%', 'progressvente: ' || nrows;
            RAISE NOTICE '%', 'progressprj: 0';
            RAISE NOTICE '%', 'progressctr: 0';
        END IF;
        INSERT INTO dc_trace (t)
        SELECT format('Ventes et canaux : %s lignes prises, %s problèmes (%s ms)', nrows,
                      (SELECT count(*) FROM dc_err WHERE blocks),
                      round(extract(epoch FROM clock_timestamp() - started) * 1000));

        -------------------------------------------------------------------------------------
        phase := 'Paliers et taux';
        started := clock_timestamp();
        RAISE NOTICE '%', 'status: Paliers et taux';
        -------------------------------------------------------------------------------------
        -- Running totals per (contract, project) from the last closure before the start.
        CREATE TEMP TABLE dc_q0 ON COMMIT DROP AS
        SELECT DISTINCT ON (vp.idcontrat, vp.idprojet) vp.idcontrat, vp.idprojet,
               vp.qte::numeric AS qte, vp.ca::numeric AS ca
        FROM ventesprojets vp JOIN dc_ctr c USING (idcontrat)
        WHERE vp.datecloture < c.d0 AND vp.idprojet IS NOT NULL
        ORDER BY vp.idcontrat, vp.idprojet, vp.datecloture DESC, vp.idvp DESC;
        ANALYZE dc_q0;

        -- Rows cut into pieces at the tier limits they cross.
        CREATE TEMP TABLE dc_piece ON COMMIT DROP AS
        WITH vals AS (
            -- The rounded values of the row, from raw values computed once each.
            SELECT w.rid, w.idvente, w.kind, w.objid, w.idcontrat, w.idprojet, w.idpalier,
                   w.late, w.datevente, w.q,
                   arrondi_pair(w.xm, 4) AS rowmontant,
                   arrondi_pair(w.xdrm, 4) AS rowdrm,
                   CASE WHEN w.qteiszero THEN 0 ELSE arrondi_pair(w.xqteaj, 4) END AS rowqteaj,
                   CASE WHEN w.equivalence IS NULL THEN NULL
                        ELSE arrondi_pair(w.xeq, 4) END AS eq,
                   CASE WHEN w.franchir AND NOT w.issynchro THEN arrondi_pair(w.xm, 4)
                        ELSE 0 END AS ca,
                   CASE WHEN w.issynchro THEN 0 ELSE arrondi_pair(w.xsdrm, 4) END AS rowsdrm,
                   w.onamounts, w.tiered, w.q0, w.a0
            FROM (
                -- Only what the cut needs: the rows stay narrow through the sorts, and the
                -- rates join the row's other values back.
                SELECT r.rid, r.idvente, r.kind, r.objid, r.idcontrat, r.idprojet, r.idpalier,
                       r.late, r.datevente, r.q, r.issynchro, r.qteiszero, r.equivalence,
                       r.franchir,
                       r.m * r.a AS xm, COALESCE(r.drm, 0) * r.a AS xdrm, r.q * r.rb AS xqteaj,
                       CASE WHEN r.equivalence IS NOT NULL THEN r.q / r.equivalence END AS xeq,
                       CASE WHEN NOT r.issynchro
                            THEN CASE WHEN r.pref > 0 AND r.q <> 0 AND gsdrm IS NOT NULL
                                      THEN r.q * r.pref * r.a * gsdrm
                                      ELSE r.m * r.a END * r.n / r.d END AS xsdrm,
                       COALESCE(ld.onamounts, false) AS onamounts,
                       r.beneficier AND r.projtiers AND r.base IS DISTINCT FROM 4
                           AND NOT r.issynchro AS tiered,
                       COALESCE(q0.qte, 0) AS q0, COALESCE(q0.ca, 0) AS a0
                FROM dc_row r
                LEFT JOIN (SELECT DISTINCT idpalier, onamounts FROM dc_ladder) ld
                       ON ld.idpalier = r.idpalier
                LEFT JOIN dc_q0 q0 ON q0.idcontrat = r.idcontrat AND q0.idprojet = r.idprojet
                OFFSET 0
            ) w
            OFFSET 0
        ),
        runs AS (
            SELECT v.*,
                   v.q0 + sum(COALESCE(v.eq, 0)) OVER w AS qafter,
                   v.a0 + sum(v.ca) OVER w AS aafter
            FROM vals v
            WINDOW w AS (PARTITION BY v.idcontrat, v.idprojet
                         ORDER BY v.late DESC, v.datevente, v.idvente, v.kind, v.objid)
        ),
        ivals AS (
            SELECT r.*,
                   CASE WHEN r.onamounts THEN r.aafter - r.ca
                        ELSE r.qafter - COALESCE(r.eq, 0) END AS s,
                   CASE WHEN r.onamounts THEN r.aafter ELSE r.qafter END AS e
            FROM runs r
        ),
        cut AS (
            -- Tiered rows: one piece per tier the interval overlaps.
            SELECT i.rid, ld.j, ld.rate,
                   CASE WHEN i.e = i.s THEN 1
                        WHEN i.e > i.s THEN (least(i.e, COALESCE(ld.hi, i.e))
                                             - greatest(i.s, COALESCE(ld.lo, i.s))) / (i.e - i.s)
                        ELSE (least(i.s, COALESCE(ld.hi, i.s))
                              - greatest(i.e, COALESCE(ld.lo, i.e))) / (i.s - i.e) END AS f,
                   CASE WHEN i.e >= i.s THEN least(i.e, COALESCE(ld.hi, i.e))
                        ELSE greatest(i.e, COALESCE(ld.lo, i.e)) END AS cumul,
                   i.e < i.s AS down,
                   i.q, i.rowmontant, i.rowdrm, i.rowqteaj, i.eq, i.ca, i.rowsdrm
            FROM ivals i
            JOIN dc_ladder ld ON ld.idpalier = i.idpalier
            WHERE i.tiered
              AND CASE WHEN i.e = i.s
                       THEN (ld.lo IS NULL OR i.s >= ld.lo) AND (ld.hi IS NULL OR i.s < ld.hi)
                       WHEN i.e > i.s
                       THEN least(i.e, COALESCE(ld.hi, i.e)) > greatest(i.s, COALESCE(ld.lo, i.s))
                       ELSE least(i.s, COALESCE(ld.hi, i.s)) > greatest(i.e, COALESCE(ld.lo, i.e))
                  END
            UNION ALL
            -- Other rows: one piece, tier 1.
            SELECT i.rid, 1, ld.rate, 1::numeric, i.e, false,
                   i.q, i.rowmontant, i.rowdrm, i.rowqteaj, i.eq, i.ca, i.rowsdrm
            FROM ivals i
            LEFT JOIN dc_ladder ld ON ld.idpalier = i.idpalier AND ld.j = 1
            WHERE NOT i.tiered
        ),
        flagged AS (
            -- A piece with f = 1 is its row whole; only the others share their row's values.
            SELECT c.*,
                   c.j = CASE WHEN c.down THEN min(c.j) OVER w ELSE max(c.j) OVER w END AS last
            FROM cut c
            WHERE c.f IS DISTINCT FROM 1
            WINDOW w AS (PARTITION BY c.rid)
        ),
        shares AS (
            -- Additive values: the row's value × f to 4 decimals, the last piece the rest
            -- (the cut carries the row's rounded values).
            SELECT f.*,
                   arrondi_pair(f.q * f.f, 4) AS p_qte,
                   arrondi_pair(f.rowmontant * f.f, 4) AS p_montant,
                   arrondi_pair(f.rowdrm * f.f, 4) AS p_drm,
                   arrondi_pair(f.rowqteaj * f.f, 4) AS p_qteaj,
                   arrondi_pair(COALESCE(f.eq, 0) * f.f, 4) AS p_eq,
                   arrondi_pair(f.ca * f.f, 4) AS p_ca,
                   arrondi_pair(f.rowsdrm * f.f, 4) AS p_sdrm
            FROM flagged f
        ),
        pieces AS (
        SELECT s.rid, s.j, s.rate, s.f, s.cumul, s.last, s.q,
               CASE WHEN s.last THEN s.q - COALESCE(sum(s.p_qte) FILTER (WHERE NOT s.last) OVER w, 0)
                    ELSE s.p_qte END AS qte,
               CASE WHEN s.last
                    THEN s.rowmontant - COALESCE(sum(s.p_montant) FILTER (WHERE NOT s.last) OVER w, 0)
                    ELSE s.p_montant END AS montant,
               CASE WHEN s.last THEN s.rowdrm - COALESCE(sum(s.p_drm) FILTER (WHERE NOT s.last) OVER w, 0)
                    ELSE s.p_drm END AS drm,
               CASE WHEN s.last
                    THEN s.rowqteaj - COALESCE(sum(s.p_qteaj) FILTER (WHERE NOT s.last) OVER w, 0)
                    ELSE s.p_qteaj END AS qteaj,
               CASE WHEN s.eq IS NULL THEN 0
                    WHEN s.last THEN s.eq - COALESCE(sum(s.p_eq) FILTER (WHERE NOT s.last) OVER w, 0)
                    ELSE s.p_eq END AS qteeqtoadd,
               CASE WHEN s.last THEN s.ca - COALESCE(sum(s.p_ca) FILTER (WHERE NOT s.last) OVER w, 0)
                    ELSE s.p_ca END AS capour,
               CASE WHEN s.last
                    THEN s.rowsdrm - COALESCE(sum(s.p_sdrm) FILTER (WHERE NOT s.last) OVER w, 0)
                    ELSE s.p_sdrm END AS sdrmbase
        FROM shares s
        WINDOW w AS (PARTITION BY s.rid)
        UNION ALL
        SELECT c.rid, c.j, c.rate, c.f, c.cumul, true, c.q, c.q, c.rowmontant, c.rowdrm,
               c.rowqteaj, COALESCE(c.eq, 0), c.ca, c.rowsdrm
        FROM cut c
        WHERE c.f = 1
        ),
        rated AS (
            SELECT p.*,
                   p.rate * COALESCE(p.coeff, 100) / p.den AS t0,
                   CASE WHEN p.tauxmini > 0
                        THEN least(p.rate * COALESCE(p.coeff, 100) / p.den,
                                   p.tauxmini * COALESCE(p.coeff, 100) / p.den) END AS mfloor,
                   (1 - p.abcat)
                       * (1 - CASE WHEN p.court THEN p.abatsupcourts ELSE 0 END / 100)
                       * (1 - CASE WHEN p.compil THEN p.abatcompil ELSE 0 END / 100) AS ab,
                   CASE WHEN p.issynchro THEN NULL
                        ELSE COALESCE(p.coeff, 100) * 100 / p.den END AS coeffshown,
                   CASE WHEN p.q = 0 OR p.issynchro THEN NULL
                        WHEN p.base IN (0, 1, 3) THEN p.pref * p.a
                        WHEN p.base IN (2, 8) THEN p.m * p.a / p.q
                        WHEN p.base = 5 THEN (p.m - COALESCE(p.rowrawdrm, 0)) * p.a / p.q
                        WHEN p.base = 6 THEN p.catprice * p.a END AS prixu,
                   CASE WHEN p.base IN (0, 6) THEN p.q * p.f * p.a
                             * CASE WHEN p.base = 0 THEN p.pref ELSE p.catprice END
                        WHEN p.base = 1 THEN p.q * p.f * p.pref * p.a * gsdrm
                        WHEN p.base = 3 THEN p.q * p.f * p.pref * p.a * pdetail
                        WHEN p.base IN (2, 8) THEN p.m * p.a * p.f
                        WHEN p.base = 5 THEN (p.m - COALESCE(p.rowrawdrm, 0)) * p.a * p.f END
                       AS bamount
            FROM (SELECT pc.*, r.idvente, r.kind, r.objid, r.idcontrat, r.coeff, r.den,
                         r.tauxmini, r.abcat, r.court, r.compil, r.abatsupcourts, r.abatcompil,
                         r.issynchro, r.base, r.pref, r.a, r.m, r.drm AS rowrawdrm, r.catprice,
                         r.rb, r.qpsynchro, r.n, r.d, r.idprojet, r.datevente
                  FROM pieces pc JOIN dc_row r USING (rid)) p
            OFFSET 0
        ),
        taxed AS (
            -- Without a campaign: T(A) = max(t0·A, floor), or t0·A without a minimum rate.
            SELECT r.*,
                   CASE WHEN r.issynchro THEN r.qpsynchro
                        WHEN r.base = 4 THEN 100 * r.ab
                        ELSE greatest(r.t0 * r.ab, COALESCE(r.mfloor, r.t0 * r.ab)) END AS taux,
                   CASE WHEN r.base = 4 AND NOT r.issynchro
                        THEN r.coeff * 100 / r.den * r.ab END AS prix
            FROM rated r OFFSET 0
        )
        SELECT y.*, arrondi_pair(y.royalty * y.n / y.d, 4) AS brutad
        FROM (
        SELECT t.*,
               CASE WHEN t.issynchro THEN t.m * t.a * t.qpsynchro / 100
                    WHEN t.base = 4 THEN t.q * t.f * t.rb * t.prix
                    ELSE t.bamount * t.rb * t.taux / 100 END AS royalty,
               NULL::integer AS idcpub, NULL::numeric AS pub, NULL::numeric AS capqte,
               NULL::numeric AS capval, NULL::numeric AS gu, NULL::numeric AS gv,
               0::numeric AS g
        FROM taxed t
        ) y;
        ANALYZE dc_piece (rid, idvente, kind, objid, idcontrat, j, idcpub);

        -- Campaigns: the one with the highest abatement promoting the object on the sale's
        -- date, at the contract's level for its net price.
        UPDATE dc_piece pc SET idcpub = w.idcpub, pub = w.pub, capqte = w.capqte,
                               capval = w.capval
        FROM (
            SELECT DISTINCT ON (r.rid) r.rid, cp.idcpub, lv.pct AS pub,
                   lv.qte::numeric AS capqte,
                   CASE WHEN lv.vpct > 0
                        THEN lv.vpct / 100 * CASE WHEN lv.pt THEN cp.prixtarif::numeric
                                                  ELSE cp.prixnet::numeric END END AS capval
            FROM dc_row r
            JOIN dc_ctr c ON c.idcontrat = r.idcontrat
            JOIN cpubs cp ON r.datevente >= COALESCE(cp.datedebut::date, '-infinity'::date)
                         AND r.datevente <= COALESCE(cp.datefin::date, 'infinity'::date)
            CROSS JOIN LATERAL (
                SELECT x.pct, x.qte, x.vpct, x.pt FROM (VALUES
                    (1, c.cp1min, c.cp1max, c.cp1pct, c.cp1qte, c.cp1vpct, c.cp1pt),
                    (2, c.cp2min, c.cp2max, c.cp2pct, c.cp2qte, c.cp2vpct, c.cp2pt),
                    (3, c.cp3min, c.cp3max, c.cp3pct, c.cp3qte, c.cp3vpct, c.cp3pt),
                    (4, c.cp4min, c.cp4max, c.cp4pct, c.cp4qte, c.cp4vpct, c.cp4pt)
                ) x (lvl, mn, mx, pct, qte, vpct, pt)
                WHERE x.mn > 0 AND cp.prixnet::numeric >= x.mn
                  AND (x.mx IS NULL OR cp.prixnet::numeric <= x.mx)
                ORDER BY x.lvl LIMIT 1) lv
            WHERE r.cpubs AND NOT r.issynchro AND r.base IS DISTINCT FROM 4
              AND lv.pct > 0
              AND CASE WHEN r.kind = 'S'
                       THEN EXISTS (SELECT 1 FROM pubssupp ps
                                    WHERE ps.idcpub = cp.idcpub AND ps.idsupport = r.objid)
                       ELSE EXISTS (SELECT 1 FROM pubstitles pt
                                    WHERE pt.idcpub = cp.idcpub AND pt.idtitre = r.objid) END
            ORDER BY r.rid, lv.pct DESC, cp.idcpub
        ) w
        WHERE w.rid = pc.rid;

        -- The share of each campaign piece inside the unit and value caps, by running totals
        -- per (contract, campaign); units start with the promoted sales before the start.
        -- The campaign pieces and their starts are kept apart with their own statistics:
        -- estimated through the joins, a few thousand pieces were taken for one row.
        CREATE TEMP TABLE dc_cpsum ON COMMIT DROP AS
        SELECT c.rid, c.j, c.idcontrat, c.idcpub, c.u, c.give, c.capqte, c.capval,
               sum(c.u) OVER w - c.u AS ubefore,
               sum(c.give) OVER w - c.give AS vb
        FROM (
            SELECT p.rid, p.j, p.idcontrat, p.idcpub, p.capqte, p.capval, p.qte AS u,
                   r.late, p.datevente, p.idvente, p.kind, p.objid,
                   p.rb * p.bamount
                       * (greatest(p.t0 * p.ab, COALESCE(p.mfloor, p.t0 * p.ab))
                          - greatest(p.t0 * p.ab * (1 - p.pub / 100),
                                     COALESCE(p.mfloor, p.t0 * p.ab * (1 - p.pub / 100))))
                       / 100 AS give
            FROM dc_piece p JOIN dc_row r USING (rid)
            WHERE p.idcpub IS NOT NULL
        ) c
        WINDOW w AS (PARTITION BY c.idcontrat, c.idcpub
                     ORDER BY c.late DESC, c.datevente, c.idvente, c.kind, c.objid, c.rid, c.j);
        ANALYZE dc_cpsum;
        CREATE TEMP TABLE dc_cpstart ON COMMIT DROP AS
        SELECT k.idcontrat, k.idcpub, COALESCE(sum(v.qte), 0)::numeric AS u0
        FROM (SELECT DISTINCT idcontrat, idcpub FROM dc_cpsum) k
        JOIN dc_ctr c ON c.idcontrat = k.idcontrat
        JOIN cpubs cb ON cb.idcpub = k.idcpub
        LEFT JOIN ventes v
               ON v.datevente < c.d0
              AND v.datevente >= COALESCE(cb.datedebut::date, '-infinity'::date)
              AND v.datevente <= COALESCE(cb.datefin::date, 'infinity'::date)
              AND (v.idsupport IN (SELECT ps.idsupport FROM pubssupp ps
                                   WHERE ps.idcpub = k.idcpub)
                   OR v.idtitre IN (SELECT pt.idtitre FROM pubstitles pt
                                    WHERE pt.idcpub = k.idcpub))
              AND NOT EXISTS (SELECT 1 FROM dc_row lr
                              WHERE lr.late AND lr.idvente = v.idvente
                                AND lr.idcontrat = k.idcontrat)
        GROUP BY k.idcontrat, k.idcpub;
        ANALYZE dc_cpstart;

        UPDATE dc_piece pc SET gu = x.gu, gv = x.gv
        FROM (
            SELECT rr.rid, rr.j,
                   CASE WHEN rr.capqte IS NULL THEN 1
                        WHEN rr.u = 0 THEN CASE WHEN rr.ub < rr.capqte THEN 1 ELSE 0 END
                        ELSE greatest(0, least(greatest(rr.ub, rr.ub + rr.u), rr.capqte)
                                         - least(rr.ub, rr.ub + rr.u)) / abs(rr.u) END AS gu,
                   CASE WHEN rr.capval IS NULL THEN 1
                        WHEN rr.give = 0 THEN CASE WHEN rr.vb < rr.capval THEN 1 ELSE 0 END
                        ELSE greatest(0, least(greatest(rr.vb, rr.vb + rr.give), rr.capval)
                                         - least(rr.vb, rr.vb + rr.give)) / abs(rr.give) END
                       AS gv
            FROM (SELECT sm.*, st.u0 + sm.ubefore AS ub
                  FROM dc_cpsum sm JOIN dc_cpstart st USING (idcontrat, idcpub)) rr
        ) x
        WHERE x.rid = pc.rid AND x.j = pc.j;

        -- Campaign pieces: g·T(A·(1 − pub)) + (1 − g)·T(A), the piece cut into its parts
        -- inside and outside the campaign's limits.
        UPDATE dc_piece pc SET
            g = y.g,
            taux = y.taux,
            royalty = pc.bamount * pc.rb * y.taux / 100,
            brutad = arrondi_pair(pc.bamount * pc.rb * y.taux / 100 * pc.n / pc.d, 4)
        FROM (
            SELECT x.rid, x.j, x.gg AS g,
                   x.gg * greatest(x.t0 * x.ab * (1 - x.pub / 100),
                                   COALESCE(x.mfloor, x.t0 * x.ab * (1 - x.pub / 100)))
                   + (1 - x.gg) * greatest(x.t0 * x.ab, COALESCE(x.mfloor, x.t0 * x.ab)) AS taux
            FROM (SELECT p.*, COALESCE(least(p.gu, p.gv), 0) AS gg FROM dc_piece p
                  WHERE p.idcpub IS NOT NULL) x
        ) y
        WHERE y.rid = pc.rid AND y.j = pc.j;
        ANALYZE dc_piece (rid, idvente, kind, objid, idcontrat, j, idcpub);
        SELECT count(*) INTO npieces FROM dc_piece;
        IF progress THEN
            RAISE NOTICE '%', 'progressvente: ' || nrows;
            RAISE NOTICE '%', 'progressprj: ' || nprj;
            RAISE NOTICE '%', 'progressctr: 0';
        END IF;
        INSERT INTO dc_trace (t)
        SELECT format('Paliers et taux : %s morceaux (%s ms)', npieces,
                      round(extract(epoch FROM clock_timestamp() - started) * 1000));

        -------------------------------------------------------------------------------------
        phase := 'Réserves et SDRM';
        started := clock_timestamp();
        RAISE NOTICE '%', 'status: Réserves et SDRM';
        -------------------------------------------------------------------------------------
        -- The titles a support piece lists: those of the support that the contract holds,
        -- when it holds fewer than all of them or the support asks for the list.
        CREATE TEMP TABLE dc_titles ON COMMIT DROP AS
        SELECT x.idcontrat, x.idsupport,
               CASE WHEN x.held > 0 AND (x.held < x.total OR x.force) THEN x.names ELSE '' END
                   AS titles
        FROM (
            SELECT k.idcontrat, k.objid AS idsupport, count(*) AS total,
                   count(tc.idtitre) AS held,
                   string_agg(tt.nom, ', ' ORDER BY tt.nom, tt.idtitre)
                       FILTER (WHERE tc.idtitre IS NOT NULL) AS names,
                   COALESCE(bool_or(sp.forcer_listetitres_decomptes), false) AS force
            FROM (SELECT DISTINCT idcontrat, objid FROM dc_row WHERE kind = 'S') k
            JOIN (SELECT DISTINCT idtitre, idsupport FROM titresupport) st
              ON st.idsupport = k.objid
            JOIN titres tt ON tt.idtitre = st.idtitre
            JOIN supports sp ON sp.idsupport = k.objid
            LEFT JOIN (SELECT DISTINCT idcontrat, idtitre FROM titrecontrat) tc
                   ON tc.idcontrat = k.idcontrat AND tc.idtitre = st.idtitre
            GROUP BY k.idcontrat, k.objid
        ) x;
        ANALYZE dc_titles;

        INSERT INTO tmpw_ven (
            idtmpven, id, idcontrat, idprojet, iddistributeur, idtypedistributeur, uniqueobjectid,
            provenance, typedistrib, pays, poidspays, datevente, dateorigin, isstream, issynchro,
            libellecanal, baseprix, coeff, taux, prixu, prix, qte, qteinitiale, qteaj,
            qteiszero, montant, drm, brut, brutad, retours, pubindicator, refsupport,
            typesupport, nomsupport, supportcourt, titles, equivalence, proratan, proratad,
            prorata, ajustsup, numpalier, cumulventes, qteeqtoadd, capourventesanterieures,
            assiettesdrm_fr, assiettesdrm_etr, assiettesdrm_fr_special,
            assiettesdrm_etr_special, debug)
        SELECT o.idtmpven, r.idvente, r.idcontrat, r.idprojet, r.iddistributeur, r.idtd,
                   r.kind || r.objid || '-' || r.idcontrat, r.source, r.typedistrib,
                   r.nompays, r.poidspays, r.datevente, r.dateorigin, r.isstream, r.issynchro,
                   r.libellecanal, CASE WHEN r.issynchro THEN NULL ELSE r.base END,
                   pc.coeffshown, pc.taux, pc.prixu, pc.prix, pc.qte, pc.qte,
                   CASE WHEN r.qteiszero THEN 0 ELSE pc.qteaj END, r.qteiszero, pc.montant,
                   pc.drm, arrondi_pair(pc.royalty, 4), pc.brutad,
                   CASE WHEN r.reserves AND NOT r.issynchro AND pc.brutad > 0
                        THEN arrondi_pair(pc.brutad * CASE WHEN r.court THEN r.pctretourssupcourts
                                                 ELSE r.pctretours END / 100, 4)
                        ELSE 0 END,
                   COALESCE(pc.pub, 0) * pc.g > 0,
                   r.refsupport, r.typesupport, r.nomsupport, r.court,
                   COALESCE(tl.titles, ''),
                   r.equivalence, r.n, r.d, trim_scale(r.n)::text || '/' || trim_scale(r.d)::text,
                   r.a, pc.j, pc.cumul, pc.qteeqtoadd, pc.capour,
                   CASE WHEN r.france AND r.forcedfr IS NULL THEN pc.sdrmbase ELSE 0 END,
                   CASE WHEN NOT r.france AND r.forcedetr IS NULL THEN pc.sdrmbase ELSE 0 END,
                   CASE WHEN r.france AND r.forcedfr IS NOT NULL THEN pc.sdrmbase ELSE 0 END,
                   CASE WHEN NOT r.france AND r.forcedetr IS NOT NULL THEN pc.sdrmbase ELSE 0 END,
                   format('canal=%s base=%s palier=%s R=%s k=%s A=%s/%s g=%s mini=%s',
                          COALESCE(r.idcanalvente::text, '-'), COALESCE(r.base::text, '-'),
                          pc.j, COALESCE(trim_scale(pc.rate)::text, '-'),
                          trim_scale(round(COALESCE(r.coeff, 100) / r.den, 6)),
                          trim_scale(round(pc.ab, 6)),
                          trim_scale(round(pc.ab * (1 - COALESCE(pc.pub, 0) / 100), 6)),
                          trim_scale(round(pc.g, 6)),
                          COALESCE(trim_scale(round(pc.mfloor, 6))::text, '-'))
        -- The keys follow the statement's order, which only the narrow keys go through a
        -- sort for; the wide columns are joined to them.
        FROM (SELECT k.rid, k.j, nextval('tmpw_ven_idtmpven_seq') AS idtmpven
              FROM (SELECT pc.rid, pc.j FROM dc_piece pc
                    ORDER BY pc.idcontrat, pc.idprojet NULLS LAST, pc.datevente, pc.idvente,
                             pc.kind, pc.objid, pc.j) k) o
        JOIN dc_piece pc USING (rid, j)
        JOIN dc_row r USING (rid)
        LEFT JOIN dc_titles tl ON r.kind = 'S' AND tl.idcontrat = r.idcontrat
                              AND tl.idsupport = r.objid
        ORDER BY o.idtmpven;
        GET DIAGNOSTICS npieces = ROW_COUNT;

        -- Contracts, with or without sales.
        INSERT INTO tmpw_ctr (
            idtmpctr, idcontrat, idsociete, lettrage, nom, memocontrat, baseredevance,
            pctretours, pctretourssupcourts, datedernierecloture, datedebutdecompte,
            datefindecompte, idcalculation, brut, retours, ppr, idprovision, idprovisions,
            tauxsdrmfr, tauxsdrmetr, tauxsdrmfr_special, tauxsdrmetr_special, totalsdrm)
        WITH sp AS (
            -- The special rates: those of the contract's lowest-key channel forcing one.
            SELECT c.idcontrat,
                   (SELECT cv.sdrmrate_forced_fr::numeric FROM canauxvente cv
                    WHERE cv.idcontrat = c.idcontrat AND cv.sdrmrate_forced_fr IS NOT NULL
                    ORDER BY cv.idcanalvente LIMIT 1) AS fr,
                   (SELECT cv.sdrmrate_forced_etr::numeric FROM canauxvente cv
                    WHERE cv.idcontrat = c.idcontrat AND cv.sdrmrate_forced_etr IS NOT NULL
                    ORDER BY cv.idcanalvente LIMIT 1) AS etr
            FROM dc_ctr c
        ),
        v AS (
            SELECT t.idcontrat, t.uniqueobjectid, sum(t.brutad) AS brut,
                   sum(t.retours) AS retours, sum(t.assiettesdrm_fr) AS fr,
                   sum(t.assiettesdrm_etr) AS etr, sum(t.assiettesdrm_fr_special) AS frs,
                   sum(t.assiettesdrm_etr_special) AS etrs
            FROM tmpw_ven t WHERE t.username = session_user
            GROUP BY t.idcontrat, t.uniqueobjectid
        ),
        -- Mechanical rights object by object: positive bases at positive rates.
        sd AS (
            SELECT v.idcontrat, sum(v.brut) AS brut, sum(v.retours) AS retours,
                   sum(CASE WHEN v.fr > 0 AND c.tauxsdrmfr > 0
                            THEN arrondi_pair(v.fr * c.tauxsdrmfr / 100, 4) ELSE 0 END
                       + CASE WHEN v.etr > 0 AND c.tauxsdrmetr > 0
                              THEN arrondi_pair(v.etr * c.tauxsdrmetr / 100, 4) ELSE 0 END
                       + CASE WHEN v.frs > 0 AND sp.fr > 0
                              THEN arrondi_pair(v.frs * sp.fr / 100, 4) ELSE 0 END
                       + CASE WHEN v.etrs > 0 AND sp.etr > 0
                              THEN arrondi_pair(v.etrs * sp.etr / 100, 4) ELSE 0 END) AS total
            FROM v JOIN dc_ctr c USING (idcontrat) JOIN sp USING (idcontrat)
            GROUP BY v.idcontrat
        )
        SELECT nextval('tmpw_ctr_idtmpctr_seq'), x.*
        FROM (
            SELECT c.idcontrat, c.idsociete, c.lettrage, c.nom, c.memocontrat, c.baseredevance,
                   c.pctretours, c.pctretourssupcourts, c.datedernierecloture, c.d0, c.d1, calc,
                   COALESCE(sd.brut, 0), COALESCE(sd.retours, 0), COALESCE(pv.ppr, 0),
                   pv.idprovision, COALESCE(pv.ids, '{}'), c.tauxsdrmfr, c.tauxsdrmetr,
                   sp.fr, sp.etr, COALESCE(sd.total, 0)
            FROM dc_ctr c
            JOIN sp USING (idcontrat)
            LEFT JOIN sd USING (idcontrat)
            LEFT JOIN LATERAL (
                SELECT sum(pr.montant::numeric) AS ppr,
                       array_agg(pr.idprov ORDER BY pr.idprov) AS ids,
                       (array_agg(pr.idprov ORDER BY pr.datecloture DESC, pr.idprov DESC))[1]
                           AS idprovision
                FROM provisions pr
                WHERE pr.idcontrat = c.idcontrat AND pr.datecloture < c.d0
                  AND (pr.dateliberation IS NULL OR pr.dateliberation >= c.d0)
                  AND COALESCE(pr.dateliberation,
                               (pr.datecloture + make_interval(months => c.nbmois))::date)
                      <= c.d1) pv ON true
            ORDER BY c.idcontrat
        ) x;
        INSERT INTO dc_trace (t)
        SELECT format('Canal %s du contrat %s : autre taux SDRM forcé, ignoré', cv.idcanalvente,
                      cv.idcontrat)
        FROM canauxvente cv
        JOIN tmpw_ctr t ON t.username = session_user AND t.idcontrat = cv.idcontrat
        WHERE (cv.sdrmrate_forced_fr IS NOT NULL
               AND cv.sdrmrate_forced_fr::numeric IS DISTINCT FROM t.tauxsdrmfr_special)
           OR (cv.sdrmrate_forced_etr IS NOT NULL
               AND cv.sdrmrate_forced_etr::numeric IS DISTINCT FROM t.tauxsdrmetr_special);

        -- Projects of the contracts with pieces.
        INSERT INTO tmpw_projets (idprojet, idcontrat, nom, interprete, titles, totalventes)
        SELECT v.idprojet, v.idcontrat, pj.nom, pj.interprete,
               (SELECT string_agg(t.nom, ', ' ORDER BY t.nom, t.idtitre)
                FROM titres t
                WHERE t.idprojet = v.idprojet
                  AND EXISTS (SELECT 1 FROM titrecontrat tc
                              WHERE tc.idtitre = t.idtitre AND tc.idcontrat = v.idcontrat)),
               floor(COALESCE(q0.qte, 0) + v.eq)::bigint
        FROM (SELECT t.idcontrat, t.idprojet, sum(t.qteeqtoadd) AS eq FROM tmpw_ven t
              WHERE t.username = session_user GROUP BY t.idcontrat, t.idprojet) v
        LEFT JOIN dc_q0 q0 ON q0.idcontrat = v.idcontrat AND q0.idprojet = v.idprojet
        LEFT JOIN projets pj ON pj.idprojet = v.idprojet
        ORDER BY v.idcontrat, v.idprojet NULLS LAST;

        IF progress THEN
            RAISE NOTICE '%', 'progressvente: ' || nrows;
            RAISE NOTICE '%', 'progressprj: ' || nprj;
            RAISE NOTICE '%', 'progressctr: ' || nctr;
        END IF;
        INSERT INTO dc_trace (t)
        SELECT format('Réserves et SDRM : %s lignes de ventes, %s contrats (%s ms)', npieces,
                      nctr, round(extract(epoch FROM clock_timestamp() - started) * 1000));
        IF onlyad THEN
            DELETE FROM dc_trace;
        END IF;

        -------------------------------------------------------------------------------------
        phase := 'Soldes des bénéficiaires';
        started := clock_timestamp();
        RAISE NOTICE '%', 'status: Soldes des bénéficiaires';
        RAISE NOTICE '%', 'benef: ' || nbenef || ' bénéficiaires';
        -------------------------------------------------------------------------------------
        -- Every link of the run's contracts, listed or not: the shares of droits to the cent.
        CREATE TEMP TABLE dc_link ON COMMIT DROP AS
        SELECT l.idliencontratbenef, l.idcontrat, l.idbeneficiaire,
               l.proratad IS NULL OR l.proratan IS NULL OR l.proratad = 0 AS badshare,
               CASE WHEN l.proratad IS NULL OR l.proratan IS NULL OR l.proratad = 0 THEN 0
                    ELSE l.proratan::numeric END AS partn,
               CASE WHEN l.proratad IS NULL OR l.proratan IS NULL OR l.proratad = 0 THEN 1
                    ELSE l.proratad::numeric END AS partd,
               t.brut - t.retours + t.ppr - t.totalsdrm AS droits,
               t.retours, t.ppr, t.totalsdrm, t.brut
        FROM liencontratbenef l
        JOIN tmpw_ctr t ON t.username = session_user AND t.idcontrat = l.idcontrat;
        INSERT INTO dc_err (idcontrat, typ, msg, blocks, ord)
        SELECT l.idcontrat, 'PART', format('Parts du bénéficiaire %s non renseignées', b.nom),
               false, 4
        FROM dc_link l JOIN beneficiaires b USING (idbeneficiaire)
        WHERE l.badshare;

        -- Sums of shares, exact: D = Π partd, N = Σ partn × Π other partd.
        ALTER TABLE dc_link ADD COLUMN target numeric, ADD COLUMN raw numeric,
            ADD COLUMN benefshare numeric;
        CREATE TEMP TABLE dc_sums ON COMMIT DROP AS
        SELECT x.idcontrat, x.dd,
               sum(y.partn * x.dd / y.partd) FILTER (WHERE NOT y.badshare) AS nn
        FROM (SELECT idcontrat, produit_exact(partd) FILTER (WHERE NOT badshare) AS dd
              FROM dc_link GROUP BY idcontrat) x
        JOIN dc_link y USING (idcontrat)
        GROUP BY x.idcontrat, x.dd;
        UPDATE dc_link l SET
            target = CASE WHEN s.nn = s.dd THEN arrondis(l.droits)
                          ELSE arrondis(l.droits * s.nn / s.dd) END,
            raw = l.droits * l.partn / l.partd
        FROM dc_sums s
        WHERE s.idcontrat = l.idcontrat;
        INSERT INTO dc_err (idcontrat, typ, msg, blocks, ord)
        SELECT s.idcontrat, 'PART', 'Les parts des bénéficiaires dépassent 100 %', false, 5
        FROM dc_sums s WHERE (s.nn - s.dd) * s.dd > 0;
        -- Cut to cents towards 0; the missing cents to the largest remainders.
        UPDATE dc_link l SET benefshare = z.share
        FROM (
            SELECT y.idliencontratbenef,
                   y.cut + CASE WHEN y.rk <= abs(y.missing) * 100 THEN sign(y.missing) * 0.01
                                ELSE 0 END AS share
            FROM (
                SELECT w.*, w.target - sum(w.cut) OVER (PARTITION BY w.idcontrat) AS missing,
                       row_number() OVER (PARTITION BY w.idcontrat
                                          ORDER BY (w.raw - w.cut) * sign(w.target) DESC,
                                                   w.idliencontratbenef) AS rk
                FROM (SELECT l2.*, trunc(l2.raw, 2) AS cut FROM dc_link l2) w
            ) y
        ) z
        WHERE z.idliencontratbenef = l.idliencontratbenef;

        -- Rows of the listed beneficiaries.
        CREATE TEMP TABLE dc_brow ON COMMIT DROP AS
        SELECT l.idliencontratbenef, l.idbeneficiaire, l.idcontrat, c.idsociete AS idsoc,
               COALESCE(b.idad, c.idad) AS idartist, c.nom AS numctr, b.nom AS nombenef,
               c.groupkey AS lettrage, l.partn, l.partd, l.brut, l.droits, l.benefshare,
               l.retours, l.ppr, l.totalsdrm, b.retenuesource,
               arrondis((SELECT bc.solde::numeric FROM benefcontrats bc
                         WHERE bc.idbeneficiaire = l.idbeneficiaire
                           AND bc.idcontrat = l.idcontrat
                           AND COALESCE(bc.datecloture, DATE '1999-12-31')
                               < CASE WHEN c.datedernierecloture IS NULL THEN c.d1 + 1
                                      ELSE c.d0 END
                         ORDER BY COALESCE(bc.datecloture, DATE '1999-12-31') DESC,
                                  bc.idsoldebenef DESC LIMIT 1)) AS soldepre,
               arrondis((SELECT sum(mf.montant::numeric) FROM mvtsfin mf
                         WHERE mf.idbeneficiaire = l.idbeneficiaire
                           AND mf.idcontrat = l.idcontrat AND mf.isnet IS NOT TRUE
                           AND mf.dateetat BETWEEN c.d0 AND c.d1)) AS mvts
        FROM dc_link l
        JOIN dc_benef b USING (idbeneficiaire)
        JOIN dc_ctr c ON c.idcontrat = l.idcontrat;
        ALTER TABLE dc_brow ADD COLUMN solde numeric, ADD COLUMN nsolde numeric;
        UPDATE dc_brow SET solde = benefshare + soldepre - mvts;

        -- Cross-collateralisation per (beneficiary, company, group key): T = Σ solde shared
        -- by the balances of its sign, in proportion, to the cent.
        UPDATE dc_brow r SET nsolde = z.nsolde
        FROM (
            SELECT y.idliencontratbenef,
                   CASE WHEN NOT y.takes THEN 0
                        ELSE y.cut + CASE WHEN y.rk <= abs(y.missing) * 100
                                          THEN sign(y.missing) * 0.01 ELSE 0 END END AS nsolde
            FROM (
                SELECT w.*,
                       w.total - sum(w.cut) OVER g AS missing,
                       row_number() OVER (PARTITION BY w.idbeneficiaire, w.idsoc, w.lettrage,
                                                       w.takes
                                          ORDER BY (w.raw - w.cut) * sign(w.total) DESC,
                                                   w.numctr, w.idcontrat,
                                                   w.idliencontratbenef) AS rk
                FROM (
                    SELECT v.*, trunc(v.raw, 2) AS cut
                    FROM (
                        SELECT u.*,
                               CASE WHEN u.takes AND u.sametotal <> 0
                                    THEN u.total * u.solde / u.sametotal ELSE 0 END AS raw
                        FROM (
                            SELECT b.*, sum(b.solde) OVER k AS total,
                                   CASE WHEN sum(b.solde) OVER k >= 0 THEN b.solde > 0
                                        ELSE b.solde < 0 END AS takes,
                                   sum(b.solde) FILTER (WHERE b.solde > 0) OVER k AS postotal,
                                   sum(b.solde) FILTER (WHERE b.solde < 0) OVER k AS negtotal,
                                   CASE WHEN sum(b.solde) OVER k >= 0
                                        THEN sum(b.solde) FILTER (WHERE b.solde > 0) OVER k
                                        ELSE sum(b.solde) FILTER (WHERE b.solde < 0) OVER k END
                                       AS sametotal
                            FROM dc_brow b
                            WINDOW k AS (PARTITION BY b.idbeneficiaire, b.idsoc, b.lettrage)
                        ) u
                    ) v
                ) w
                WINDOW g AS (PARTITION BY w.idbeneficiaire, w.idsoc, w.lettrage, w.takes)
            ) y
        ) z
        WHERE z.idliencontratbenef = r.idliencontratbenef;

        INSERT INTO tmpw_benef (
            idtmpbenef, idbeneficiaire, idcontrat, idsoc, idartist, numctr, nombenef, lettrage,
            partn, partd, brut, droits, benefshare, soldepre, mvts, solde, nsolde,
            retenuesource, ret, res, sdrm)
        SELECT nextval('tmpw_benef_idtmpbenef_seq'), x.*
        FROM (
            SELECT b.idbeneficiaire, b.idcontrat, b.idsoc, b.idartist, b.numctr, b.nombenef,
                   b.lettrage, b.partn, b.partd, b.brut, b.droits, b.benefshare, b.soldepre,
                   b.mvts, b.solde, b.nsolde, b.retenuesource,
                   arrondis(b.retours * b.partn / b.partd), arrondis(b.ppr * b.partn / b.partd),
                   arrondis(b.totalsdrm * b.partn / b.partd)
            FROM dc_brow b
            ORDER BY b.idbeneficiaire, b.idsoc, b.lettrage, b.numctr, b.idcontrat,
                     b.idliencontratbenef
        ) x;

        UPDATE tmpw_ctr t SET soldeanterieur = s.pre, nouveausolde = s.nouveau
        FROM (SELECT idcontrat, sum(soldepre) AS pre, sum(nsolde) AS nouveau FROM dc_brow
              GROUP BY idcontrat) s
        WHERE t.username = session_user AND t.idcontrat = s.idcontrat;

        INSERT INTO tmpw_listebenefs (idbeneficiaire, brutp, brutn, reserves, soldectr, isdone)
        SELECT b.idbeneficiaire, arrondis(x.brutp), arrondis(x.brutn), arrondis(x.reserves),
               COALESCE(x.soldectr, 0), true
        FROM dc_benef b
        LEFT JOIN (
            SELECT l.idbeneficiaire,
                   sum(v.pos * l.partn / l.partd) AS brutp, sum(v.neg * l.partn / l.partd) AS brutn,
                   sum(l.retours * l.partn / l.partd) AS reserves, sum(l.nsolde) AS soldectr
            FROM dc_brow l
            LEFT JOIN (SELECT t.idcontrat, sum(t.brutad) FILTER (WHERE t.brutad > 0) AS pos,
                              sum(t.brutad) FILTER (WHERE t.brutad < 0) AS neg
                       FROM tmpw_ven t WHERE t.username = session_user
                       GROUP BY t.idcontrat) v USING (idcontrat)
            GROUP BY l.idbeneficiaire
        ) x USING (idbeneficiaire);

        -- A listed beneficiary without a balance at the contract's last closing, where another
        -- has one: its previous period was never closed.
        IF NOT forced THEN
            INSERT INTO dc_err (idcontrat, typ, msg, blocks, ord)
            SELECT b.idcontrat, 'CLOTURE',
                   format('Bénéficiaire %s non clôturé au %s sur ce contrat : sa période '
                          'précédente n''est pas reprise', b.nombenef,
                          decomptes_date(c.datedernierecloture)), false, 6
            FROM dc_brow b
            JOIN dc_ctr c USING (idcontrat)
            WHERE c.datedernierecloture IS NOT NULL
              AND NOT EXISTS (SELECT 1 FROM benefcontrats bc
                              WHERE bc.idcontrat = b.idcontrat
                                AND bc.idbeneficiaire = b.idbeneficiaire
                                AND bc.datecloture = c.datedernierecloture)
              AND EXISTS (SELECT 1 FROM benefcontrats bc
                          WHERE bc.idcontrat = b.idcontrat
                            AND bc.idbeneficiaire <> b.idbeneficiaire
                            AND bc.datecloture = c.datedernierecloture);
        END IF;
        -- Movements of a listed beneficiary without contract are not guessed onto one.
        INSERT INTO dc_err (idcontrat, montant, typ, msg, blocks, ord)
        SELECT NULL, mf.montant::numeric, 'MVT',
               format('Mouvement financier sans contrat ignoré : %s, %s',
                      decomptes_date(mf.dateetat), to_char(mf.montant::numeric, 'FM999999999990.00')),
               false, 7
        FROM mvtsfin mf
        JOIN (SELECT b.idbeneficiaire, min(c.d0) AS d0 FROM dc_brow b
              JOIN dc_ctr c USING (idcontrat) GROUP BY b.idbeneficiaire) w
          ON w.idbeneficiaire = mf.idbeneficiaire
        WHERE mf.idcontrat IS NULL AND mf.isnet IS NOT TRUE
          AND mf.dateetat BETWEEN w.d0 AND datemax;

        IF progress THEN
            RAISE NOTICE '%', 'progressbenef: ' || nbenef;
        END IF;
        INSERT INTO dc_trace (t)
        SELECT format('Soldes des bénéficiaires : %s lignes (%s ms)',
                      (SELECT count(*) FROM dc_brow),
                      round(extract(epoch FROM clock_timestamp() - started) * 1000));

        -------------------------------------------------------------------------------------
        phase := 'Cross-collatéralisation';
        RAISE NOTICE '%', 'status: Cross-collatéralisation';
        -------------------------------------------------------------------------------------
        -- The problems found, with the sale's keys when they concern a sale.
        INSERT INTO tmpw_errors (idvente, idcontrat, iddistributeur, idtypedistributeur, idpays,
                                 idtitre, idsupport, qte, montant, typ, msg)
        SELECT e.idvente, e.idcontrat, s.iddistributeur, s.idtd, s.idpays, s.idtitre,
               s.idsupport, COALESCE(s.rawqte::numeric, e.qte),
               COALESCE(s.rawmontant::numeric, e.montant), e.typ, e.msg
        FROM (SELECT DISTINCT ON (idvente, idcontrat, typ, msg) * FROM dc_err
              ORDER BY idvente, idcontrat, typ, msg, ord) e
        LEFT JOIN dc_sale s ON s.idvente = e.idvente
        ORDER BY e.ord, e.idcontrat NULLS LAST, e.idvente NULLS LAST, e.typ, e.msg;

        IF NOT silent THEN
            INSERT INTO tmpw_debug (t) SELECT t FROM dc_trace;
        END IF;
        RAISE NOTICE '%', 'status: Terminé';
    EXCEPTION WHEN OTHERS THEN
        IF fatal THEN
            RAISE;
        END IF;
        GET STACKED DIAGNOSTICS errstate = RETURNED_SQLSTATE, errtext = MESSAGE_TEXT,
                                errdetail = PG_EXCEPTION_DETAIL, errhint = PG_EXCEPTION_HINT;
        RAISE EXCEPTION USING ERRCODE = errstate,
            MESSAGE = format('Erreur pendant « %s » : %s', phase, errtext),
            DETAIL = COALESCE(errdetail, ''), HINT = COALESCE(errhint, '');
    END;
    RETURN npieces;
END;
$fn$;

-- Levies, VAT and withholding per beneficiary and company of the session user's results.
CREATE OR REPLACE FUNCTION calculate_net_mirvo()
RETURNS TABLE (idbeneficiaire integer, idsoc integer, totdu numeric,
               calculercotisations boolean, csgi numeric, csgni numeric, rds numeric,
               prelsoc numeric, capssolidarite numeric, capsrsa numeric,
               preluniquesolidarite numeric, withholdingtax numeric, tva numeric)
LANGUAGE sql STABLE AS $$
    WITH due AS (
        SELECT x.idbeneficiaire, x.idsoc, sum(greatest(x.total, 0)) AS totdu,
               max(x.retenuesource) AS retenuesource
        FROM (SELECT b.idbeneficiaire, b.idsoc, COALESCE(c.idcontratparent, b.idcontrat),
                     sum(b.nsolde) AS total, max(b.retenuesource) AS retenuesource
              FROM tmpbenef b LEFT JOIN contrats c ON c.idcontrat = b.idcontrat
              GROUP BY 1, 2, 3) x
        GROUP BY x.idbeneficiaire, x.idsoc
    ),
    ctx AS (
        SELECT d.*, COALESCE(bf.calcchargessociales, false)
                        AND NOT COALESCE(a.isforeign, false) AS cotis,
               COALESCE(bf.calctva, false) AS calctva, COALESCE(a.iscompany, false) AS company
        FROM due d
        JOIN beneficiaires bf ON bf.idbeneficiaire = d.idbeneficiaire
        LEFT JOIN public.annuaire a ON a.idannuaire = bf.idannuaire_main
    ),
    cfg AS (SELECT * FROM config LIMIT 1)
    SELECT t.idbeneficiaire, t.idsoc, t.totdu::numeric(20, 2), t.cotis,
           CASE WHEN t.cotis AND t.totdu > 0
                THEN arrondis(t.totdu * g.decasscsgi::numeric / 100 * g.deccsgi::numeric / 100)
                ELSE 0.00 END,
           CASE WHEN t.cotis AND t.totdu > 0
                THEN arrondis(t.totdu * g.decasscsgni::numeric / 100 * g.deccsgni::numeric / 100)
                ELSE 0.00 END,
           CASE WHEN t.cotis AND t.totdu > 0
                THEN arrondis(t.totdu * g.decassrds::numeric / 100 * g.decrds::numeric / 100)
                ELSE 0.00 END,
           CASE WHEN t.cotis AND t.totdu > 0
                THEN arrondis(t.totdu * g.decassprelsoc::numeric / 100
                              * g.decprelsoc::numeric / 100)
                ELSE 0.00 END,
           CASE WHEN t.cotis AND t.totdu > 0
                THEN arrondis(t.totdu * g.decasscapssolidarite::numeric / 100
                              * g.deccapssolidarite::numeric / 100)
                ELSE 0.00 END,
           CASE WHEN t.cotis AND t.totdu > 0
                THEN arrondis(t.totdu * g.decasscapsrsa::numeric / 100
                              * g.deccapsrsa::numeric / 100)
                ELSE 0.00 END,
           CASE WHEN t.cotis AND t.totdu > 0 AND g.decpreluniquesolidarite > 0
                THEN arrondis(t.totdu * g.decpreluniquesolidarite::numeric / 100)
                ELSE 0.00 END,
           CASE WHEN t.retenuesource >= 0.01 THEN arrondis(t.totdu * t.retenuesource / 100)
                ELSE 0.00 END,
           CASE WHEN t.calctva AND t.totdu > 0
                THEN CASE WHEN t.company THEN arrondis(t.totdu * 0.20)
                          ELSE arrondis(t.totdu * g.tauxtva::numeric / 100) END
                ELSE 0.00 END
    FROM ctx t CROSS JOIN cfg g
    ORDER BY t.idbeneficiaire, t.idsoc
$$;
