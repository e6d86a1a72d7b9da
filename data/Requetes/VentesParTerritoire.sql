<?xml version="1.0" encoding="utf-8" ?>
<queries version="1">
	<query name="Ventes par territoire"
		desc="Quantités et montants par pays sur une période"
		name_en="Sales per territory"
		desc_en="Quantities and amounts per country over a period"
		category="Ventes"
		category_en="Sales"
	>
<![CDATA[
SELECT coalesce(p.pays, '(inconnu)') AS pays, p.code2l, sum(v.qte) AS qte,
       sum(v.montant) AS montant
FROM ventes v
LEFT JOIN pays p ON p.idpays = v.idpays
WHERE (CAST(:datedebut AS date) IS NULL OR v.datevente >= :datedebut)
  AND (CAST(:datefin AS date) IS NULL OR v.datevente <= :datefin)
GROUP BY p.pays, p.code2l
ORDER BY montant DESC NULLS LAST
]]>
	</query>
	<param name="datedebut" type="dat" label="Du (vide : sans limite)" />
	<param name="datefin" type="dat" label="Au (vide : sans limite)" />
	<field name="pays" type="str" format="" label="Pays" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="code2l" type="str" format="" label="Code" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="qte" type="int" format="#,##0" label="Quantité" total="1" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="montant" type="dbl" format="#,##0.00" label="Montant" total="1" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
</queries>
