<?xml version="1.0" encoding="utf-8" ?>
<queries version="1">
	<query name="Ventes d&apos;un titre"
		desc="Les ventes d&apos;un titre choisi dans la liste, par mois"
		name_en="Sales of a title"
		desc_en="The sales of a title chosen from the list, per month"
		category="Ventes"
		category_en="Sales"
	>
<![CDATA[
SELECT to_char(v.datevente, 'YYYY-MM') AS mois, sum(v.qte) AS qte, sum(v.montant) AS montant
FROM ventes v
WHERE v.idtitre = :idtitre
GROUP BY to_char(v.datevente, 'YYYY-MM')
ORDER BY mois
]]>
	</query>
	<param name="idtitre" type="lu_idtitre" label="Titre" />
	<field name="mois" type="str" format="" label="Mois" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="qte" type="int" format="#,##0" label="Quantité" total="1" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="montant" type="dbl" format="#,##0.00" label="Montant" total="1" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
</queries>
