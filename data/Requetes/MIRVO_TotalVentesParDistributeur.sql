<?xml version="1.0" encoding="utf-8" ?>
<queries version="1">
	<query name="Total des ventes par distributeur"
		desc="Quantités et montants par distributeur et par mois"
		name_en="Total sales by retailer"
		desc_en="Quantities and amounts per retailer and month"
		category="Ventes"
		category_en="Sales"
	>
<![CDATA[
SELECT d.iddistributeur, d.nom AS distributeur,
       to_char(v.datevente, 'YYYY-MM') AS mois,
       sum(v.qte) AS qte, sum(v.montant) AS montant
FROM ventes v
JOIN distributeurs d ON d.iddistributeur = v.iddistributeur
WHERE (CAST(:datedebut AS date) IS NULL OR v.datevente >= :datedebut)
  AND (CAST(:datefin AS date) IS NULL OR v.datevente <= :datefin)
GROUP BY d.iddistributeur, d.nom, to_char(v.datevente, 'YYYY-MM')
ORDER BY d.nom, mois
]]>
	</query>
	<param name="datedebut" type="dat" label="Du (vide : sans limite)" />
	<param name="datefin" type="dat" label="Au (vide : sans limite)" />
	<field name="iddistributeur" type="int" format="" label="N°" total="0" count="0" groupe="0" iskey="1" allowModification="0" isInvisible="1" />
	<field name="distributeur" type="str" format="" label="Distributeur" total="0" count="0" groupe="1" iskey="0" allowModification="0" isInvisible="0" />
	<field name="mois" type="str" format="" label="Mois" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="qte" type="int" format="#,##0" label="Quantité" total="1" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="montant" type="dbl" format="#,##0.00" label="Montant" total="1" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
</queries>
