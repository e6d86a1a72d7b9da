<?xml version="1.0" encoding="utf-8" ?>
<queries version="1">
	<query name="Supports sans code barre"
		desc="Supports dont le code EAN/UPC est vide"
		name_en="Releases without barcode"
		desc_en="Releases whose EAN/UPC code is empty"
		category="Catalogue"
		category_en="Catalogue"
	>
<![CDATA[
SELECT idsupport, nom, ref, interprete
FROM supports
WHERE coalesce(trim(codeean), '') = ''
ORDER BY nom
]]>
	</query>
	<field name="idsupport" type="int" format="" label="N°" total="0" count="1" groupe="0" iskey="1" allowModification="0" isInvisible="0" />
	<field name="nom" type="str" format="" label="Support" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="ref" type="str" format="" label="Référence" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="interprete" type="str" format="" label="Interprète" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
</queries>
