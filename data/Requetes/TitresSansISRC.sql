<?xml version="1.0" encoding="utf-8" ?>
<queries version="1">
	<query name="Titres sans ISRC"
		desc="Titres dont le code ISRC est vide"
		name_en="Titles without ISRC"
		desc_en="Titles whose ISRC is empty"
		category="Catalogue"
		category_en="Catalogue"
	>
<![CDATA[
SELECT idtitre, nom, interprete, version
FROM titres
WHERE coalesce(trim(isrc), '') = ''
ORDER BY nom
]]>
	</query>
	<field name="idtitre" type="int" format="" label="N°" total="0" count="1" groupe="0" iskey="1" allowModification="0" isInvisible="0" />
	<field name="nom" type="str" format="" label="Titre" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="interprete" type="str" format="" label="Interprète" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="version" type="str" format="" label="Version" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
</queries>
