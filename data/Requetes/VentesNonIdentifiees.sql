<?xml version="1.0" encoding="utf-8" ?>
<queries version="1">
	<query name="Ventes non identifiées par import"
		desc="Lignes de ventes sans titre ni support, par import"
		name_en="Unidentified sales per import"
		desc_en="Sales lines without title or release, per import"
		category="Imports"
		category_en="Imports"
	>
<![CDATA[
SELECT i.idimport, i.dateimport, i.filename, d.nom AS distributeur,
       count(*) AS lignes, sum(v.montant) AS montant
FROM ventes v
JOIN imports i ON i.idimport = v.idimport
LEFT JOIN distributeurs d ON d.iddistributeur = i.iddistributeur
WHERE v.idtitre IS NULL AND v.idsupport IS NULL
GROUP BY i.idimport, i.dateimport, i.filename, d.nom
ORDER BY i.dateimport DESC
]]>
	</query>
	<field name="idimport" type="int" format="" label="N° import" total="0" count="0" groupe="0" iskey="1" allowModification="0" isInvisible="0" />
	<field name="dateimport" type="dat" format="dd/mm/yyyy" label="Date" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="filename" type="str" format="" label="Fichier" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="distributeur" type="str" format="" label="Distributeur" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="lignes" type="int" format="#,##0" label="Lignes" total="1" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="montant" type="dbl" format="#,##0.00" label="Montant" total="1" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
</queries>
