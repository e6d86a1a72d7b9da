var a: TStringList;
begin
end.
