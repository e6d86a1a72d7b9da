<?xml version="1.0" encoding="utf-8" ?>
<queries version="1">
	<query name="Bénéficiaires sans adresse"
		desc="Bénéficiaires dont l&apos;adresse est vide"
		name_en="Beneficiaries without address"
		desc_en="Beneficiaries whose address is empty"
		category="Bénéficiaires"
		category_en="Beneficiaries"
	>
<![CDATA[
SELECT idbeneficiaire, nom, pseudo, email
FROM beneficiaires
WHERE coalesce(trim(adr1), '') = '' AND coalesce(trim(adr2), '') = ''
ORDER BY nom
]]>
	</query>
	<field name="idbeneficiaire" type="int" format="" label="N°" total="0" count="1" groupe="0" iskey="1" allowModification="0" isInvisible="0" />
	<field name="nom" type="str" format="" label="Nom" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="pseudo" type="str" format="" label="Pseudo" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
	<field name="email" type="str" format="" label="E-mail" total="0" count="0" groupe="0" iskey="0" allowModification="0" isInvisible="0" />
</queries>
